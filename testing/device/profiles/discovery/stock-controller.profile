# Served below 1.3.6.1.4.1.7261 by a stock agent (its own system identifier is net-snmp's)
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.3.1 string "HV-3320"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "Stock PC"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Server room"
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_stock"
