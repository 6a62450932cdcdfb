# Served below 1.3.6.1.4.1.7261 by a stock agent: an HV3310 controller (language string 67) with a fax board
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.3.1 string "HV-3310"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "Stock HV3310"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Server room 2"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.11.1.1 integer 1
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_stock_HV3310"
