Formula Begin
	Name		= "threshold.frm"
	Description	= "The input where it exceeds the threshold, null elsewhere"
	Formula		= "IF INPUT1 > threshold THEN INPUT1 ELSE NULL"
	FormulaArg Begin
		StreamInput	= 1
		BandNumber	= 1
	FormulaArg End
	VariableArg Begin
		VariableName	= "threshold"
		Value		= 128
	VariableArg End
Formula End
