# Brackton, first identifier
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.7261.2.3.14.1
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "PC Brackton 14.1"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string "Brackton 14.1"
1.3.6.1.2.1.25.3.2.1.3.1 string "Model Brackton 14.1"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Floor Brackton 14.1"
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_port_Brackton_14.1"
