Vorlan Version 3.10(18)
Multi Spectra Display settings saved on  17/12/2026 at 21:53:26

Match Y units=0
Match Scan Mode=0
Lock gain and shifts=1 4
Show Averages=1
Auto Axes=1 1
Display Units=1 1
Axes X=-3.000000 3.000000 0.100000
Axes y=-3.000000 3.000000 0.100000
Line markers=1 128.000000 1 384.000000 1 128.000000 1 384.000000 

Primary Index=2
Number of Spectra=3

Filename 1.0=C:\Vorlan\curve.spc
Selected 1.0=0
Colour 1.0=16711935
Shifts and gains 1.0=0.000000 0.000000 1.000000 1.000000

Filename 2.1=C:\Vorlan\lap.spc
Selected 2.1=1
Colour 2.1=12874308
Shifts and gains 2.1=0.000000 0.000000 1.000000 1.000000

Selected 2.2=1
Colour 2.2=3243501
Shifts and gains 2.2=0.500000 0.000000 1.000000 1.000000

