# Family 23 (family-22 switch in the TWAIN build only)
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.7261.2.3.23.1
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "PC Family 23"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string "Family 23"
1.3.6.1.2.1.25.3.2.1.3.1 string "Model Family 23"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Floor Family 23"
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_port_Family_23"
