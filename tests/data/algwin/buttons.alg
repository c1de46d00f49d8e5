# One RGB surface with the layers Red A, Green, Red B and Blue, in this order.
Algorithm Begin
	Version		= "7.1"
	Name		= "buttons"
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
	Surface Begin
		Name		= "rgb"
		ColorMode	= RGB
		Stream Begin
			Type		= Red
			Description	= "Red A"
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
		Stream End
		Stream Begin
			Type		= Green
			Description	= "Green"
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
		Stream End
		Stream Begin
			Type		= Red
			Description	= "Red B"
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
		Stream End
		Stream Begin
			Type		= Blue
			Description	= "Blue"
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
		Stream End
	Surface End
Algorithm End
