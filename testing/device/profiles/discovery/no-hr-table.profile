# Kestrin without the host-resources device table
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.7261.2.3.15.1
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "PC No table"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string "No table"
1.3.6.1.2.1.43.5.1.1.16.1 string "Printer name after the table"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Floor No table"
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_port_No_table"
