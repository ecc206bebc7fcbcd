# A user's first hour on the simulated instrument: scanlib takes I-V curves,
# a small spectroscopy mapping and a topography image, tunes the cantilever
# and takes two force maps, and saves each; proclib opens the saved image,
# levels it with a plane fit, filters it, rotates it and shows it in the
# full view, makes the modulus map of the force maps, shows the
# cantilever's resonance, plots the curves, extracts a spectrum from the
# mapping, and saves every result. At the end the results are read back
# from their files: vorlan-host demo measures them for its summary.
# Relative paths are taken from the folder the script is run in
# (vorlan-host demo: its output folder).

# A person who lets the program go on, and quits when asked.
answer box ok when "Exit program"

# The options: the controller's, lock-in's, temperature unit's and Kelvin
# unit's stand-ins inside the program. Not /INTCLK: with it scanlib's
# frequency sweeps draw its own test curve (a peak in the middle of whatever
# range is swept) instead of reading the cantilever through the converter.
start scanlib options "/INTCS /INTLIA /INTTEMP /INTSKPM " user Demo
# A fresh installation asks for the scanner calibration: that of the small
# scanner head (0.5 nm/V; in z 10 nm/V: the Z sensitivity times the piezo
# voltage over 10).
set scanlib SPMCal xCoeff[12]=0.0005 yCoeff[12]=0.0005 xCoeff[13]=0 yCoeff[13]=0 speedCorrection=0 piezoVoltage=150 zSensitivity=0.66666666666666667
scan-window open
say scanlib started with "/INTCS /INTLIA /INTTEMP /INTSKPM "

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

# The cantilever, tuned in AC mode: the autotune sweeps the amplitude unit's
# drive over its settings' range (100 to 500 kHz), narrows in on the
# resonance, sets the drive and the phase there and keeps its last sweep,
# saved beside the scans (the sixth measurement).
say tuning the cantilever ...
set scanlib SPMScan stageMode=1 afmMode=2
autotune

# Force maps: 16 x 16 force curves of 600 ramp positions (20 us each), from
# 10 nm above the surface to 15 nm into it and back, each started where the
# feedback holds the tip (no search for zero deflection first). The AFM tip
# (20 nm radius) on a 1 N/m cantilever read at 0.05 V per nm of bending
# first touches a hard reference without adhesion, then the soft sample
# (reduced modulus 0.10989 GPa, 5 nN pull-off force): proclib finds its
# modulus below. They are the seventh and eighth measurements.
say taking force maps ...
sample jkr=1 tipRadius=20 spring=1 sensitivity=0.05 noise=0.0002 modulus=1000 adhesion=0
set scanlib LMCantilever LMCMode=8 spsAcqMode=1 rampCode=32 imageSize=16 pointsPerSweep=600 zCentre=-2.5 zHalfRange=12.5 rampDelay=0 softForceCurve=0 lmcClock.nCurrent=7
press scanlib LMCantilever_Start
tick until-saved
sample modulus=0.10989 adhesion=5
press scanlib LMCantilever_Start
tick until-saved
scan-window close
finish scanlib
snapshot scanlib all scan-window-

start proclib
window proclib open 1
# The topography scan (the fifth measurement saved).
open scan 5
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
# The modulus map, while the reference is the only spectrum in memory: the
# reference map's mean force curve (the whole map picked corner to corner,
# Escape ends the picking and the spectrum is kept), then the
# elastic-modulus stages on the sample's map with the cantilever's spring
# constant, the tip's radius and the sample's Poisson ratio.
open scan 7
snapshot proclib 1 proc-force-map.png
process CITSExtractSelect
pick proclib 0 0 click
pick proclib 4000 4000 click
answer box yes when "Keep spectrum"
pick proclib escape
process CITSExtractSpectrum
snapshot proclib 1 proc-force-curve.png
save reference.spc type 7
open scan 8
modulus 1 20 0.3 modulus.tif
snapshot proclib 1 proc-modulus.png
# The three I-V curves overlaid in the group plot: proclib lists the
# spectra in memory like the current one in its item dialog, the person
# selects them all. The plot has its own window, wide enough for the
# legend of the curves beside it.
window proclib open 2 768
open scan 1
open scan 2
open scan 3
process GroupSpecPlot
item-dialog select all
snapshot proclib 2 proc-group-plot.png
window proclib close 2
# The same curves in the multi-spectra display: its own window, wide enough
# for the legend of the curves and the line markers beside the plot.
multi-spec plot 8
snapshot proclib 8 proc-multi-spec.png
multi-spec finish
window proclib close 8
# The autotune's last sweep: the cantilever's resonance.
open scan 6
snapshot proclib 1 proc-autotune.png
# The mean spectrum of a rectangle of the mapping: its corners picked on
# the mapping's image, Escape ends the picking and the spectrum is kept.
open scan 4
process CITSExtractSelect
# The pointer comes into the image before the button goes down: the last
# button proclib saw is still the Escape that ended the reference's pick.
pick proclib 20 20 move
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
open modulus.tif
open reference.spc
window proclib close 1
finish proclib
