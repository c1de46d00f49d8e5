Algorithm Begin
	Version		= "7.1"
	Name		= "terrain_2x"
	Description	= "Elevation magnified twice, bilinearly"
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM55"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 320000
		Northings	= 5900000
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 324800
		Northings	= 5896400
	BottomRightCorner End
	SuperSampling	= Bilinear
	OutputWidth	= 320
	NullValue	= -9999
	OutputType	= IEEE4ByteReal
	Surface Begin
		Name		= "terrain_2x"
		ColorMode	= DATASET
		Stream Begin
			Type		= Pseudo
			Dataset		= "valley_elevation.kss"
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			Formula Begin
				Formula		= "I1"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 1
				FormulaArg End
			Formula End
		Stream End
	Surface End
Algorithm End
