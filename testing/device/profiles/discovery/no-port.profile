# Kestrin without the port object
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.7261.2.3.15.2
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "PC No port"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string "No port"
1.3.6.1.2.1.25.3.2.1.3.1 string "Model No port"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Floor No port"
