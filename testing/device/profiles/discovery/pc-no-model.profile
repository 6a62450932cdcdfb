# Windows PC without a controller model object
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.311.1.1.3.1.2
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "PC XQ2 bare"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string "XQ2 bare"
1.3.6.1.2.1.25.3.2.1.3.1 string "Model XQ2 bare"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Floor XQ2 bare"
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_port_XQ2_bare"
