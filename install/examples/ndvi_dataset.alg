Algorithm Begin
	Version		= "7.1"
	Name		= "ndvi_dataset"
	Description	= "Vegetation index as values"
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
	SuperSampling	= NearestNeighbour
	OutputWidth	= 160
	NullValue	= -9999
	OutputType	= IEEE4ByteReal
	Surface Begin
		Name		= "ndvi_dataset"
		ColorMode	= DATASET
		Stream Begin
			Type		= Pseudo
			Dataset		= "valley_image.kss"
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			StreamInput Begin
				StreamInputID	= 2
			StreamInput End
			Formula Begin
				Formula		= "(I1 - I2) / (I1 + I2)"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 4
				FormulaArg End
				FormulaArg Begin
					StreamInput	= 2
					BandNumber	= 3
				FormulaArg End
			Formula End
		Stream End
	Surface End
Algorithm End
