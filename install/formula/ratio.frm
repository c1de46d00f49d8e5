Formula Begin
	Name		= "ratio.frm"
	Description	= "Ratio of the two inputs"
	Formula		= "INPUT1/INPUT2"
	FormulaArg Begin
		StreamInput	= 1
		BandNumber	= 1
	FormulaArg End
	FormulaArg Begin
		StreamInput	= 2
		BandNumber	= 2
	FormulaArg End
Formula End
