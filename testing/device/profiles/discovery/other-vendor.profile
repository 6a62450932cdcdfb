# Another maker whose identifier holds the family text further on
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.9999.1.3.6.1.4.1.7261.2.3.15
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "PC Other vendor"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string "Other vendor"
1.3.6.1.2.1.25.3.2.1.3.1 string "Model Other vendor"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Floor Other vendor"
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_port_Other_vendor"
