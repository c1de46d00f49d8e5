Hardcopyinfo Begin
	Name	= "Colour printer, four-line head"
	Comments	= "Colour printer that takes four lines a pass, four ordered-dither planes a line: fourline.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 200
	DotsPerInchDown	= 200
	MaximumDotsAcross	= 2414
	MaximumDotsDown	= 2800
	FilterProgram	= "hc_escprint2"
	OutputProgram	= "hc_numfile fourline.prn"
Hardcopyinfo End
