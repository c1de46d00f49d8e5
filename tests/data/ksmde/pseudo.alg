Algorithm Begin
	Version		= "7.1"
	Name		= "pseudo"
	CoordinateSpace Begin
		Datum		= "RAW"
		Projection	= "RAW"
		CoordinateType	= RAW
	CoordinateSpace End
	TopLeftCorner Begin
		MetersX	= 0
		MetersY	= 0
	TopLeftCorner End
	BottomRightCorner Begin
		MetersX	= 320
		MetersY	= 256
	BottomRightCorner End
	SuperSampling	= NearestNeighbour
	OutputWidth	= 320
	Surface Begin
		Name		= "pseudo"
		ColorMode	= PSEUDO
		Stream Begin
			Type		= Pseudo
			Dataset		= "rgb.kss"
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
			Transform Begin
				Type	= Linear
				MinimumInputValue	= 0
				MaximumInputValue	= 255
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
