# Two surfaces over rgb.kss: "one" with the layers D, C, B, A (the tree shows A, B, C, D) and
# "two" with Z scale 1, Z offset 0 and the single layer E.
Algorithm Begin
	Version		= "7.1"
	Name		= "structure"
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
		Name		= "one"
		ColorMode	= RGB
		Stream Begin
			Type		= Intensity
			Description	= "D"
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
			Description	= "C"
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
			Description	= "B"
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
			Description	= "A"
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
	Surface Begin
		Name		= "two"
		ColorMode	= RGB
		ZScale		= 1
		ZOffset		= 0
		Stream Begin
			Type		= Red
			Description	= "E"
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
