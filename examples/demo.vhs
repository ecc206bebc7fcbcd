# A user's first hour on the simulated instrument: scanlib takes I-V curves,
# a small spectroscopy mapping and a topography image, and saves each;
# proclib opens the saved image, levels it with a plane fit, filters it,
# rotates it and shows it in the full view, plots the curves, extracts a
# spectrum from the mapping, and saves every result. At the end the results
# are read back from their files: vorlan-host demo measures them for its
# summary. Relative paths are taken from the folder the script is run in
# (vorlan-host demo: its output folder).

# A person who lets the program go on, and quits when asked.
answer box ok when "Exit program"

start scanlib options "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM " user Demo
# A fresh installation asks for the scanner calibration: that of the small
# scanner head (0.5 nm/V; in z 10 nm/V: the Z sensitivity times the piezo
# voltage over 10).
set scanlib SPMCal xCoeff[12]=0.0005 yCoeff[12]=0.0005 xCoeff[13]=0 yCoeff[13]=0 speedCorrection=0 piezoVoltage=150 zSensitivity=0.66666666666666667
scan-window open
say scanlib started with "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM "

# The automatic approach brings the sample to the tip until the feedback
# holds the tunnel current.
say approaching ...
approach

# I-V curves at the tip's spot: 128 points from -1 V to +1 V, four curves
# averaged, saved beside the image and shown in scanlib's curve window; then
# two more over narrower ramps for the group plot below.
say taking I-V curves ...
set scanlib SPS iv.startVoltage=-1 iv.endVoltage=1 iv.nPoints=128 iv.curveCount=4 iv.dataSource=4
set scanlib SPMScan acqMode=10
press scanlib SingleScan
tick until-idle
snapshot scanlib 0 iv-curve.png
set scanlib SPS iv.startVoltage=-0.8 iv.endVoltage=0.8 iv.nPoints=64
press scanlib SingleScan
tick until-idle
set scanlib SPS iv.startVoltage=-0.6 iv.endVoltage=0.6 iv.nPoints=32
press scanlib SingleScan
tick until-idle

# A small spectroscopy mapping: every pixel of a 128 x 128 image is an I-V
# curve of 16 bias values, saved as the image with its 16 planes.
say taking a spectroscopy mapping of 16 bias planes ...
set scanlib SPS SPSAcqMode=10 mappingBiasCount=16
set scanlib SPMScan acqMode=28
press scanlib SingleScan
tick until-idle

# The topography image that proclib processes below. The oscilloscope
# shows the topography (source 1) at 1 nm a division: each scan line goes
# to the live view beside the scan window, with the gauges; the view is
# saved half-way through the scan.
set scanlib SPMScan acqMode=6
oscilloscope 1 10
say scanning ...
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
save levelled.tif
# The roughness of the levelled image (Ra, Rq, Rz, ...), as its dialog
# shows it.
roughness roughness.txt
# A median filter of five points takes out the noise and keeps the steps.
process ImageMedianFilter5
snapshot proclib 1 proc-filtered.png
save filtered.tif
process RotateImage90
snapshot proclib 1 proc-rotated.png
save processed.tif
process FullDisplay
snapshot proclib 1 proc-full-view.png
# The three I-V curves overlaid in the group plot: proclib lists the
# spectra in memory in its item dialog, the person selects them all.
open scan 1
open scan 2
open scan 3
process GroupSpecPlot
item-dialog select all
snapshot proclib 1 proc-group-plot.png
# The same curves in the multi-spectra display: its own window, wide enough
# for the legend of the curves and the line markers beside the plot.
multi-spec plot 8
snapshot proclib 8 proc-multi-spec.png
multi-spec finish
window proclib close 8
# The mean spectrum of a rectangle of the mapping: its corners picked on
# the mapping's image, Escape ends the picking and the spectrum is kept.
open scan 4
process CITSExtractSelect
pick proclib 20 20 click
pick proclib 60 60 click
answer box yes when "Keep spectrum"
pick proclib escape
process CITSExtractSpectrum
snapshot proclib 1 proc-extracted.png
save extracted.spc type 7
# The particles: what stands in the top of the display levels (160 to 255)
# of the filtered image, with their statistics (area, perimeter, box).
open filtered.tif
particles 160 255 particles.txt
# An FFT mask keeps the ring of the surface lattice (0.3 to 0.45 per nm
# around 1 / 2.69 nm) of the levelled image; its inverse is the lattice
# alone.
open levelled.tif
process ForwardFFT
set proclib FFTWin windowType=2 innerRadius2=0.3 outerRadius2=0.45 add=1
process FFTWin_New
snapshot proclib 1 proc-fft-mask.png
process InverseFFT
snapshot proclib 1 proc-lattice.png
save lattice.tif
# The results read back from their files: the summary measures these.
open levelled.tif
open filtered.tif
open lattice.tif
open extracted.spc
window proclib close 1
finish proclib
