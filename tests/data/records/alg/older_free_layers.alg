Algorithm Begin
	Version		= "4.0"
	Name		= "ancient"
	Description	= "Free layers of an older file"
	DisplayMode	= COLORDRAPE
	LookupTable	= "greyscale"
	LastUpdated	= Tue Mar  3 10:00:00 GMT 1998
	CoordinateSpace Begin
		Datum		= "RAW"
		Projection	= "RAW"
		CoordinateType	= RAW
		CellInfo Begin
			Xdimension	= 30
			Ydimension	= 25
		CellInfo End
	CoordinateSpace End
	TopLeftCorner Begin
		MetersX	= 1
		MetersY	= 2
	TopLeftCorner End
	BottomRightCorner Begin
		MetersX	= 100
		MetersY	= 50
	BottomRightCorner End
	Stream Begin
		Type		= Value
		Description	= "Brightness"
		DatasetDirectory	= "@DIR@/images"
		Dataset		= "scene"
		FileExtent	= ".kss"
		StreamSurfaceId	= 1
		SunAzimuth	= 30:30:0
		Formula Begin
			Directory	= "@DIR@"
			Name		= "double"
			Formula		= "INPUT1 * 2"
			NumberOfArgs	= 1
			FormulaArg Begin
				StreamInput	= 1
				BandNumber	= 2
			FormulaArg End
		Formula End
		Transform Begin
			Type	= Linear
			MinimumInputValue	= 0
			MaximumInputValue	= 255
			MinimumOutputValue	= 0
			MaximumOutputValue	= 255
		Transform End
	Stream End
	Stream Begin
		Type		= GeneratedVector
		GeneratedVectorType	= LLGrid
		Datatype	= Vector
	Stream End
	Stream Begin
		Type		= DatasetVector
		Dataset		= "roads.ksv"
		RGBcolour Begin
			Red	= 65535
			Green	= 65535
			Blue	= 65535
		RGBcolour End
	Stream End
	Stream Begin
		Type		= Shade
		StreamSurfaceId	= 2
	Stream End
Algorithm End
