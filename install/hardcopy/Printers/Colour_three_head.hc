Hardcopyinfo Begin
	Name	= "Colour printer, three heads"
	Comments	= "Colour printer whose three ink heads lie 50 lines apart, ordered-dither planes: threehead.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 2750
	MaximumDotsDown	= 3500
	FilterProgram	= "hc_print5"
	OutputProgram	= "hc_numfile threehead.prn"
Hardcopyinfo End
