Hardcopyinfo Begin
	Name	= "BMP 640x480 24 bit"
	Comments	= "A 24-bit Windows bitmap of up to 640 x 480 dots: kestrum.bmp in the working directory"
	DotsPerInchAcross	= 72
	DotsPerInchDown	= 72
	MaximumDotsAcross	= 640
	MaximumDotsDown	= 480
	FilterProgram	= "hc_bmp kestrum.bmp"
	OutputProgram	= "NONE"
Hardcopyinfo End
