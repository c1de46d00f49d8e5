Hardcopyinfo Begin
	Name	= "PCL colour RGB 300 dpi"
	Comments	= "PCL colour printer in its three-plane RGB mode, error-diffused against a threshold: pclrgb.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 2400
	MaximumDotsDown	= 3300
	FilterProgram	= "hc_pclthresh -d 300"
	OutputProgram	= "hc_numfile pclrgb.prn"
Hardcopyinfo End
