Algorithm Begin
	Version		= "7.1"
	Name		= "ndvi"
	Description	= "Vegetation index in pseudocolour"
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
	Surface Begin
		Name		= "ndvi"
		ColorMode	= PSEUDO
		LookupTable	= "pseudocolor"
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
			Transform Begin
				Type	= Linear
				MinimumInputValue	= -0.5
				MaximumInputValue	= 0.8
				MinimumOutputValue	= 0
				MaximumOutputValue	= 255
				LinearDef Begin
					NumberOfPoints	= 2
					Points	= {0 0 1 1}
				LinearDef End
			Transform End
		Stream End
	Surface End
Algorithm End
