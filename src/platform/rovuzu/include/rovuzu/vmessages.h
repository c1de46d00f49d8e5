#pragma once
// The toolkit library's own warnings and messages.

// Where the toolkit's library sends its warnings and messages from now on: sink gets the text of
// each, without a closing newline; null sends them to the standard error output again.
void vstartupSetMessageSink(void (*sink)(const char *text));
