# Ustrel Mavo (family 17)
1.3.6.1.2.1.1.2.0 oid 1.3.6.1.4.1.7261.2.3.17.1
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1 string "PC Ustrel Mavo 17"
1.3.6.1.4.1.7261.2.3.50.1.2.3.1.2.1.1 string "Ustrel Mavo 17"
1.3.6.1.2.1.25.3.2.1.3.1 string "Model Ustrel Mavo 17"
1.3.6.1.4.1.7261.2.3.50.1.2.4.1.4.1.1 string "Floor Ustrel Mavo 17"
1.3.6.1.4.1.7261.2.3.50.1.6.1.2.1.1.7.1.1 string "IP_port_Ustrel_Mavo_17"
