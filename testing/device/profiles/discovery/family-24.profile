# Family 24 (family-21 switch in the TWAIN and address-book builds)
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.7261.2.3.24.1
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "PC Family 24"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string "Family 24"
1.3.6.1.2.1.25.3.2.1.3.1 string "Model Family 24"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Floor Family 24"
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_port_Family_24"
