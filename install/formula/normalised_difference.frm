Formula Begin
	Name		= "normalised_difference.frm"
	Description	= "Normalised difference of the two inputs"
	Formula		= "(INPUT2-INPUT1)/(INPUT2+INPUT1)"
	FormulaArg Begin
		StreamInput	= 1
		BandNumber	= 1
	FormulaArg End
	FormulaArg Begin
		StreamInput	= 2
		BandNumber	= 2
	FormulaArg End
Formula End
