Hardcopyinfo Begin
	Name	= "TIFF 24 bit LZW"
	Comments	= "An LZW-compressed RGB TIFF file: kestrum.tif in the working directory"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 32767
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_tiff -c 5 kestrum.tif"
	OutputProgram	= "NONE"
Hardcopyinfo End
