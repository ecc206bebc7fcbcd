# The main job on the simulated instrument: scanlib scans a default
# topography image and saves it; proclib opens the saved file, levels it
# with a plane fit, rotates it, saves the result and shows it in the full
# view (colour bar, histogram, value scale). Relative paths are
# taken from the folder the script is run in (vorlan-host demo: its output
# folder).

# A person who lets the program go on, and quits when asked.
answer box ok when "Exit program"

start scanlib options "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM " user Demo
# A fresh installation asks for the scanner calibration: that of the small
# scanner head (0.5 nm/V; 10 nm/V in z).
set scanlib SPMCal xCoeff[12]=0.0005 yCoeff[12]=0.0005 xCoeff[13]=0 yCoeff[13]=0 speedCorrection=0 zSensitivity=10
scan-window open
# The oscilloscope shows the topography (source 1) at 1 nm a division:
# each scan line goes to the live view beside the scan window, with the
# gauges; the view is saved half-way through the scan.
oscilloscope 1 10
say scanlib started with "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM ", scanning ...
press scanlib SingleScan
tick 1000
snapshot scanlib live scan-live.png
tick until-idle
scan-window close
finish scanlib
snapshot scanlib all scan-window-

start proclib
window proclib open 1
open last-scan
snapshot proclib 1 proc-opened.png
set proclib SubtBckgrnd Method=8 DegreeX=1 DegreeY=1
process SubtractBackground
snapshot proclib 1 proc-levelled.png
process RotateImage90
snapshot proclib 1 proc-rotated.png
save processed.tif
process FullDisplay
snapshot proclib 1 proc-full-view.png
window proclib close 1
finish proclib
