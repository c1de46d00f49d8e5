Hardcopyinfo Begin
	Name	= "TGA 24 bit"
	Comments	= "An uncompressed 24-bit Targa image: kestrum.tga in the working directory"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 32767
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_print4"
	OutputProgram	= "hc_numfile kestrum.tga"
Hardcopyinfo End
