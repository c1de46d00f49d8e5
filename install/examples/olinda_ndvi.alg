Algorithm Begin
	Version		= "7.1"
	Name		= "olinda_ndvi"
	Description	= "Olinda, vegetation index (NIR - R) / (NIR + R) of Landsat 7 ETM+ in pseudocolour"
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM25"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 288776.25
		Northings	= 9120760.75
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 298722.75
		Northings	= 9110728.75
	BottomRightCorner End
	SuperSampling	= NearestNeighbour
	OutputWidth	= 349
	NullValue	= -9999
	Surface Begin
		Name		= "olinda_ndvi"
		ColorMode	= PSEUDO
		LookupTable	= "pseudocolor"
		Stream Begin
			Type		= Pseudo
			Dataset		= "olinda_etm.kss"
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
