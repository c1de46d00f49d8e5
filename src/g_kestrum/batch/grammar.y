%{
// The batch language's grammar: every statement runs when its rule is reduced.
#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_filters.h"
#include "be_io_statements.h"
#include "be_run_statements.h"
#include "be_page.h"
#include "be_properties.h"
#include "be_structure.h"
#include "be_system_command.h"
#include "be_values.h"
#include "batch.h"
#include "be_colours.h"
#include "be_save_as_dataset.h"
#include "be_container_layout.h"

int be_nav_which = 0;
int be_type_code(BeValue *v, int kind);
// A plain variable as a transform or filter type: its value as the type's code, and the variable
// becomes a variable of that type.
int be_type_variable(char *name, int kind);

#include <cstdlib>

// The parse stacks live in the job's pool, so that a stop (an exception) leaves nothing behind.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYMALLOC(n) be_alloc(static_cast<long>(n), 0)
#define YYFREE(p) be_free(p)
#define YYCOPY(Dst, Src, Count) be_copy_bytes((Src), (Dst), static_cast<long>((Count) * sizeof(*(Src))))

int be_yylex();
void be_yyerror(const char *message);
%}

%code requires {
#include "be_values.h"
#include "be_ask_args.h"
#define YYSTYPE_IS_TRIVIAL 1
}

%define api.prefix {be_yy}
%define api.token.prefix {TK_}
%define parse.error simple

%union {
    double number;
    char *text;
    int code;
    BeValue *value;
    BeElement *subs;
    BeAskArg *arg;
}

%token <number> NUMBER_LITERAL
%token <text> STRING_LITERAL CHAR_LITERAL IDENT VARIABLE LABEL SKIPPED_LABEL
%token NEWLINE EQ NE GE LE MUL_ASSIGN DIV_ASSIGN ADD_ASSIGN SUB_ASSIGN
%token EXIT
%token EXISTS
%token AS
%token IF
%token THEN
%token ELSE
%token PRINT
%token PRINTLN
%token GOTO
%token ASK
%token SAY
%token BEGIN
%token END
%token FILE
%token FILESPEC
%token DIRECTORY
%token TEXT
%token YESNO
%token NUMBER
%token COLORCHOOSER
%token BANDCHOOSER
%token GRIDLAYERMENU
%token BANDMENU
%token LUTMENU
%token LISTMENU
%token LISTMENU_EXCLUSIVE
%token INCLUDE
%token SELECT
%token CURRENT
%token NEW
%token LOAD
%token SAVE
%token COPY
%token DELETE
%token DUPLICATE
%token OPEN
%token CLOSE
%token WIZARDPAGE
%token ACTION
%token SHOW
%token WARNING
%token IMAGE
%token CONTAINER
%token ITEMS
%token ON
%token OFF
%token TRUE
%token FALSE
%token IN
%token OUT
%token ALL
%token WIDTH
%token MATCH
%token SLEEP
%token TIMESTAMP
%token TEMPNAME
%token NAME
%token ZSCALE
%token ZOFFSET
%token LISTDIR
%token RECURSIVE
%token TRANSPARENCY
%token GO
%token TURN
%token MOVE
%token FIRST
%token LAST
%token NEXT
%token PREV
%token UP
%token DOWN
%token TOP
%token BOTTOM
%token ALGORITHM
%token LAYER
%token DATASET
%token DATASETS
%token FILTER
%token FIT
%token HARDCOPY
%token FORMAT
%token FORMULA
%token GAUSSIAN
%token EQUALIZE
%token TRANSFORM
%token BAND
%token LUT
%token MODE
%token VIEW
%token WINDOW
%token SCREEN
%token OVERVIEW
%token ROAM
%token MAIN
%token TYPE
%token SET
%token GET
%token SETENV
%token GETENV
%token TO
%token ADD
%token FROM
%token CLIP
%token COLOUR
%token COLOURVAL
%token COLOR_RED
%token COLOR_GREEN
%token COLOR_BLUE
%token MONOCOLOR
%token TRUECOLOR
%token DESCRIPTION
%token BACKGROUND
%token DATUM
%token PROJECTION
%token COORDSYS
%token UNITS
%token ROTATION
%token MOSAIC
%token COUNT
%token INIT
%token EDIT
%token EDITABLE
%token PROGRAM
%token FILEEXT
%token FILENAME
%token DIRNAME
%token EXTENSION
%token EXTENTS
%token LIMITS
%token ACTUAL
%token ACTIVE
%token POINT
%token POINTER
%token ROWS
%token COLS
%token POSTSAMPLED
%token MATRIX
%token SCALE
%token THRESHOLD_VALUE
%token USERFILE
%token USERFUNC
%token PARAMS
%token SYSTEM
%token STATUS
%token ZOOM
%token ZOOMBOX
%token RASTER
%token VECTOR
%token CONTENTS
%token LAYOUT
%token NORMAL
%token AUTOVARY_VALUE
%token PAGE
%token BORDER
%token JUSTIFY
%token CENTER
%token CONSTRAINTS
%token SETUP
%token PATH
%token RELATIVE
%token ABSOLUTE
%token GEOLINK
%token NONE
%token ANNOTATION
%token DEFAULTS
%token PREFERENCES
%token PREFERENCE
%token GEOPOSITION
%token PROCESS
%token INFO
%token CELL
%token BATCH
%token AT
%token SPLIT
%token SCATTERGRAM
%token SUPERSAMPLE
%token TRAVERSE
%token TITLE
%token REALTIME3D
%token JOB
%token PROFILE
%token COORD
%token X_COORD
%token Y_COORD
%token LINK
%token SUNANGLE
%token AZIMUTH
%token ELEVATION
%token SHADING
%token SURFACE
%token VIRTUAL
%token SIZE
%token FREE
%token SPACE
%token SIZEX
%token SIZEY
%token VERSION_STRING
%token VERSION_NUMBER
%token NATIVE
%token ENGLISH
%token BUILD
%token SEP
%token CONVERT
%token VISIBILITY
%token CHANGEABLE
%token <code> PSEUDOCOLOR
%token <code> RED
%token <code> HEIGHT
%token <code> RGB
%token <code> HORIZONTAL
%token <code> ABOVE
%token <code> WIDTH_PCT
%token <code> SIN
%token <code> DOUBLE
%token <code> LABELS_LEFT
%token <code> MM
%token <code> RAW
%token INPUT
%token OUTPUT
%token <code> WIN32_DRIVER
%token MIN
%token MAX
%token <code> OVERLAY
%token <code> K2D
%token <code> UINT8
%token <code> LINEAR
%token <code> CONVOLUTION
%token <code> TOPLEFT
%token <code> EASTINGS
%token <code> NEAREST
%token AND
%token OR

%type <value> value unary primary rhs keyword_value current_object get_query new_form copy_form nav_form limit_form colour_value
%type <code> window_name layer_type transform_type filter_type step_word object_kind layer_class step_end
%type <subs> subscripts subscript
%type <arg> ask_args ask_arg

%precedence LOW
%left OR
%left AND
%left EQ NE
%left '>' GE '<' LE
%left '+' '-'
%left '*' '/' '%'

// Every conflict is resolved by shifting: an operand that could end a statement or start the next
// one (a variable, NEW, COPY, DUPLICATE, a parenthesis, a line end, ACTIVE, a unit word) is taken
// by the form that is being read; SET CONTENTS TOPLEFT reads the contents' corner form, not the
// keyword value CONTENTS as an algorithm.
%expect 579

%%

program
    : statements
    ;

statements
    : statement
    | statements statement
    ;

statement
    : line_ends
    | LABEL                                     { be_label_define($1); be_free($1); }
    | SKIPPED_LABEL                             { be_skipped_label($1); }
    | GOTO IDENT                                { be_do_goto($2); }
    | INCLUDE value                             { be_include($2); }
    | EXIT                                      { be_exit(nullptr, nullptr); YYACCEPT; }
    | EXIT value                                { be_exit($2, nullptr); YYACCEPT; }
    | EXIT value value                          { be_exit($2, $3); YYACCEPT; }
    | IF value THEN GOTO IDENT                  { be_if($2, $5, nullptr); }
    | IF value THEN GOTO IDENT ELSE GOTO IDENT  { be_if($2, $5, $8); }
    | IF value EXISTS THEN GOTO IDENT           { be_if_exists($2, $6, nullptr); }
    | IF value EXISTS THEN GOTO IDENT ELSE GOTO IDENT
                                                { be_if_exists($2, $6, $9); }
    | VARIABLE '=' rhs                          { be_assign($1, $3); }
    | VARIABLE '=' LISTDIR value                { be_listdir_statement($1, $4, nullptr, false); }
    | VARIABLE '=' LISTDIR value RECURSIVE      { be_listdir_statement($1, $4, nullptr, true); }
    | VARIABLE '=' LISTDIR value value          { be_listdir_statement($1, $4, $5, false); }
    | VARIABLE '=' LISTDIR value value RECURSIVE
                                                { be_listdir_statement($1, $4, $5, true); }
    | VARIABLE subscripts '=' rhs               { be_assign_element($1, $2, $4); }
    | MIN unary unary                           { be_value_free(be_min_max(false, $2, $3)); }
    | MAX unary unary                           { be_value_free(be_min_max(true, $2, $3)); }
    | SETENV value opt_to value                 { be_setenv($2, $4); }
    | SYSTEM value                              { be_system_statement($2); }
    | GO value                                  { be_go($2, nullptr, nullptr, false); }
    | GO BACKGROUND value                       { be_go_background($3); }
    | GO unary unary unary                      { be_go($2, $3, $4, false); }
    | GO unary MATCH                            { be_go($2, nullptr, nullptr, true); }
    | GO unary unary unary MATCH                { be_go($2, $3, $4, true); }
    | SAVE value AS VIRTUAL DATASET value       { be_save_virtual($2, $6); }
    | SAVE value FORMULA value                  { be_save_layer_formula($2, $4); }
    | SAVE value value                          { be_save_object($2, $3); }
    | MATCH TRANSFORM                           { be_match_transform(nullptr, false); }
    | MATCH TRANSFORM value                     { be_match_transform($3, true); }
    | MATCH TRANSFORM TO value                  { be_match_transform($4, true); }
    | OPEN window_name WINDOW                    { be_open_window($2); }
    | PREV ZOOM                                 { be_zoom(2); }
    | ZOOM IN                                   { be_zoom(25); }
    | ZOOM OUT                                  { be_zoom(28); }
    | ZOOM TO ALL DATASETS                      { be_zoom(3); }
    | ZOOM TO CURRENT DATASET                   { be_zoom(4); }
    | ZOOM TO ALL RASTER DATASETS               { be_zoom(6); }
    | ZOOM TO ALL VECTOR DATASETS               { be_zoom(5); }
    | ZOOM TO PAGE EXTENTS                      { be_zoom(8); }
    | ZOOM TO PAGE CONTENTS                     { be_zoom(7); }
    | SET value GEOLINK MODE opt_to NONE        { be_geolink_mode($2, 20); }
    | SET value GEOLINK MODE opt_to WINDOW      { be_geolink_mode($2, 21); }
    | SET value GEOLINK MODE opt_to SCREEN      { be_geolink_mode($2, 22); }
    | SET value GEOLINK MODE opt_to OVERVIEW ZOOM
                                                { be_geolink_mode($2, 23); }
    | SET value GEOLINK MODE opt_to OVERVIEW ROAM
                                                { be_geolink_mode($2, 24); }
    | SET POINTER MODE opt_to POINTER           { be_pointer_mode(2); }
    | SET POINTER MODE opt_to ZOOM              { be_pointer_mode(1); }
    | SET POINTER MODE opt_to ZOOMBOX           { be_pointer_mode(3); }
    | SET POINTER MODE opt_to ROAM              { be_pointer_mode(0); }
    | SYSTEM value STATUS                       { be_system_status($2, nullptr); }
    | SYSTEM value STATUS value                 { be_system_status($2, $4); }
    | PRINT                                     { be_print_statement(false, nullptr, nullptr); }
    | PRINTLN                                   { be_print_statement(true, nullptr, nullptr); }
    | PRINT value                               { be_print_statement(false, nullptr, $2); }
    | PRINTLN value                             { be_print_statement(true, nullptr, $2); }
    | PRINT '~' unary value                     { be_print_statement(false, $3, $4); }
    | PRINTLN '~' unary value                   { be_print_statement(true, $3, $4); }
    | SET OUTPUT opt_to value                   { be_set_output_to($4); }
    | SET OUTPUT opt_to OUTPUT WINDOW           { be_set_output_window(); }
    | OPEN STATUS                               { be_open_status(nullptr); }
    | OPEN STATUS value                         { be_open_status($3); }
    | SAY STATUS value                          { be_say_status($3, nullptr); }
    | SAY STATUS value value                    { be_say_status($3, $4); }
    | DELETE STATUS                             { be_delete_status(); }
    | SAY WARNING value                         { be_say_warning($3); }
    | SAY value                                 { be_say($2); }
    | EDIT value                                { be_edit_statement($2); }
    | CONVERT VARIABLE TO NATIVE SEP            { be_convert_separators($2, true); }
    | CONVERT VARIABLE TO ENGLISH SEP           { be_convert_separators($2, false); }
    | VARIABLE '=' SPLIT value AT value         { be_split($1, $4, $6); }
    | SLEEP value                               { be_sleep_statement($2); }
    | ASK BEGIN                                 { be_ask_begin(); }
    | ASK END                                   { be_ask_end(); }
    | TITLE value                               { be_ask_title($2); }
    | ASK TEXT value VARIABLE                   { be_ask_item(7, $3, $4, nullptr, nullptr); }
    | ASK TEXT value VARIABLE subscripts        { be_ask_item(7, $3, $4, $5, nullptr); }
    | ASK NUMBER value VARIABLE                 { be_ask_item(8, $3, $4, nullptr, nullptr); }
    | ASK NUMBER value VARIABLE subscripts      { be_ask_item(8, $3, $4, $5, nullptr); }
    | ASK YESNO value VARIABLE                  { be_ask_item(9, $3, $4, nullptr, nullptr); }
    | ASK YESNO value VARIABLE subscripts       { be_ask_item(9, $3, $4, $5, nullptr); }
    | ASK YESNO value VARIABLE GOTO IDENT       { be_ask_item(9, $3, $4, nullptr, $6); }
    | ASK YESNO value VARIABLE subscripts GOTO IDENT
                                                { be_ask_item(9, $3, $4, $5, $7); }
    | ASK FILE ask_args                         { be_ask_file_args($3); }
    | ASK DIRECTORY value VARIABLE              { be_ask_directory($3, $4, nullptr); }
    | ASK DATUM value VARIABLE                  { be_ask_chooser(2, $3, nullptr, $4, nullptr); }
    | ASK PROJECTION value VARIABLE             { be_ask_chooser(3, $3, nullptr, $4, nullptr); }
    | ASK COLORCHOOSER unary unary VARIABLE     { be_ask_chooser(11, $3, $4, $5, nullptr); }
    | ASK BANDMENU value VARIABLE VARIABLE      { be_ask_chooser(13, $3, nullptr, $4, $5); }
    | ASK GRIDLAYERMENU value VARIABLE VARIABLE { be_ask_chooser(14, $3, nullptr, $4, $5); }
    | ASK BANDCHOOSER ask_args                  { be_ask_band_chooser_args($3); }
    | ASK LINK ask_args                         { be_ask_link_args($3); }
    | ASK LUTMENU value VARIABLE                { be_ask_chooser(15, $3, nullptr, $4, nullptr); }
    | ASK LISTMENU unary unary VARIABLE VARIABLE
                                                { be_ask_chooser(16, $3, $4, $5, $6); }
    | ASK LISTMENU_EXCLUSIVE value VARIABLE VARIABLE
                                                { be_ask_chooser(17, $3, nullptr, $4, $5); }
    | ASK DIRECTORY value VARIABLE subscripts   { be_ask_directory($3, $4, $5); }
    | ASK HARDCOPY WIN32_DRIVER value           { BeValue *mode = be_value_new(BE_NUMBER);
                                                  if (mode) mode->v.number = $3;
                                                  be_filechooser_label(mode, $4); }
    | WIZARDPAGE BEGIN                          { be_wizard_begin(nullptr); }
    | WIZARDPAGE BEGIN value                    { be_wizard_begin($3); }
    | WIZARDPAGE END                            { be_wizard_end(); }
    | WIZARDPAGE CLOSE                          { be_wizard_close(nullptr); }
    | WIZARDPAGE CLOSE value                    { be_wizard_close($3); }
    | SHOW IMAGE value                          { be_show_image($3); }
    | ASK ACTION value                          { be_ask_action($3, false, false, nullptr); }
    | ASK ACTION value GOTO IDENT               { be_ask_action($3, true, false, $5); }
    | ASK ACTION value CLOSE GOTO IDENT         { be_ask_action($3, true, true, $6); }
    | CONTAINER BEGIN value                     { be_container_begin($3); }
    | CONTAINER BEGIN value container_options   { be_container_begin($3); }
    | CONTAINER container_options               { be_container_options_statement(); }
    | CONTAINER END                             { be_container_end(); }
    | ABSOLUTE PATH                             { be_dialog.path_mode = 0; }
    | RELATIVE PATH                             { be_dialog.path_mode = 1; }
    | SET PREFERENCE value opt_to value         { be_set_preference($3, $5, 0, nullptr, nullptr, nullptr); }
    | SET PREFERENCE value opt_to value DOUBLE  { be_set_preference($3, $5, $6, nullptr, nullptr, nullptr); }
    | SET PREFERENCE value opt_to colour_value  { be_set_preference($3, $5, 4, nullptr, nullptr, nullptr); }
    | SET PREFERENCE value opt_to unary unary unary
                                                { be_set_preference($3, nullptr, 4, $5, $6, $7); }
    | SET PAGE SIZE opt_to value
        { be_page_size(nullptr, $5); }
    | SET value PAGE SIZE opt_to value
        { be_page_size($2, $6); }
    | SET PAGE CENTER opt_to HORIZONTAL
        { be_page_center(nullptr, $5); }
    | SET value PAGE CENTER opt_to HORIZONTAL
        { be_page_center($2, $6); }
    | SET PAGE SCALE opt_to MAX
        { be_page_scale_max(nullptr); }
    | SET value PAGE SCALE opt_to MAX
        { be_page_scale_max($2); }
    | SET PAGE SCALE opt_to value
        { be_page_scale(nullptr, $5); }
    | SET value PAGE SCALE opt_to value
        { be_page_scale($2, $6); }
    | SET PAGE WIDTH opt_to value MM
        { be_page_length(nullptr, 0, $5, $6); }
    | SET value PAGE WIDTH opt_to value MM
        { be_page_length($2, 0, $6, $7); }
    | SET PAGE HEIGHT opt_to value MM
        { be_page_length(nullptr, 1, $5, $6); }
    | SET value PAGE HEIGHT opt_to value MM
        { be_page_length($2, 1, $6, $7); }
    | SET PAGE ABOVE BORDER opt_to value MM
        { be_page_length(nullptr, 4 + $3, $6, $7); }
    | SET value PAGE ABOVE BORDER opt_to value MM
        { be_page_length($2, 4 + $4, $7, $8); }
    | SET PAGE TOP BORDER opt_to value MM
        { be_page_length(nullptr, 2, $6, $7); }
    | SET value PAGE TOP BORDER opt_to value MM
        { be_page_length($2, 2, $7, $8); }
    | SET PAGE BOTTOM BORDER opt_to value MM
        { be_page_length(nullptr, 3, $6, $7); }
    | SET value PAGE BOTTOM BORDER opt_to value MM
        { be_page_length($2, 3, $7, $8); }
    | SET PAGE CONSTRAINTS opt_to value
        { be_page_constraints(nullptr, $5); }
    | SET value PAGE CONSTRAINTS opt_to value
        { be_page_constraints($2, $6); }
    | SET PAGE AUTOVARY_VALUE
        { be_page_autovary(nullptr); }
    | SET value PAGE AUTOVARY_VALUE
        { be_page_autovary($2); }
    | SET PAGE VIEW MODE opt_to value
        { be_set_view_mode(nullptr, $6, true); }
    | SET value PAGE VIEW MODE opt_to value
        { be_set_view_mode($2, $7, true); }
    | FIT PAGE opt_to HARDCOPY                  { be_fit_page_to_hardcopy(nullptr, be_current.algorithm); }
    | FIT value PAGE opt_to HARDCOPY            { be_fit_page_to_hardcopy($2, nullptr); }
    | SET PAGE EXTENTS FROM CONTENTS
        { be_page_extents_from_contents(nullptr); }
    | SET value PAGE EXTENTS FROM CONTENTS
        { be_page_extents_from_contents($2); }
    | SET VIEW MODE opt_to value                { be_set_view_mode(nullptr, $5, false); }
    | SET value VIEW MODE opt_to value          { be_set_view_mode($2, $6, false); }
    | SET value TOPLEFT EASTINGS opt_to value   { be_set_extent($2, $3, $4, $6); }
    | SET value CONTENTS TOPLEFT EASTINGS opt_to value
                                                { be_set_contents_extent($2, $4, $5, $7); }
    | SET value PAGE TOPLEFT EASTINGS opt_to value
                                                { be_set_page_extent($2, $4, $5, $7); }
    | SET CONTENTS TOPLEFT FROM TOPLEFT         { be_set_contents_bottom_right(nullptr, be_current.algorithm); }
    | SET value CONTENTS TOPLEFT FROM TOPLEFT   { be_set_contents_bottom_right($2, nullptr); }
    | SET value ROTATION opt_to value           { be_set_rotation($2, $5); }
    | SET CONTENTS EXTENTS TO EXTENTS           { be_contents_extents_from_algorithm(nullptr); }
    | SET CONTENTS EXTENTS TO value EXTENTS     { be_contents_extents_from_algorithm($5); }
    | SET value DATASET opt_to value            { be_set_layer_dataset($2, $5); }
    | SET value LIMITS opt_to ACTUAL            { be_transform_limits_actual($2); }
    | SET value LIMITS opt_to value             { be_transform_limits_percent($2, $5); }
    | SET value OUTPUT LIMITS opt_to INPUT LIMITS
                                                { be_transform_output_from_input($2); }
    | SET LINEAR EQUALIZE                       { be_transform_histogram_equalise(nullptr); }
    | SET TO LINEAR EQUALIZE                    { be_transform_histogram_equalise(nullptr); }
    | SET value LINEAR EQUALIZE                 { be_transform_histogram_equalise($2); }
    | SET value TO LINEAR EQUALIZE              { be_transform_histogram_equalise($2); }
    | SET GAUSSIAN EQUALIZE                     { be_transform_gaussian_equalise(nullptr, nullptr); }
    | SET GAUSSIAN EQUALIZE unary               { be_transform_gaussian_equalise($4, nullptr); }
    | SET TO GAUSSIAN EQUALIZE                  { be_transform_gaussian_equalise(nullptr, nullptr); }
    | SET TO GAUSSIAN EQUALIZE unary            { be_transform_gaussian_equalise($5, nullptr); }
    | SET value GAUSSIAN EQUALIZE               { be_transform_gaussian_equalise($2, nullptr); }
    | SET value GAUSSIAN EQUALIZE unary         { be_transform_gaussian_equalise($2, $5); }
    | SET value TO GAUSSIAN EQUALIZE            { be_transform_gaussian_equalise($2, nullptr); }
    | SET value TO GAUSSIAN EQUALIZE unary      { be_transform_gaussian_equalise($2, $6); }
    | SET CLIP                                  { be_transform_clip(nullptr, nullptr); }
    | SET CLIP value                            { be_transform_clip($3, nullptr); }
    | SET CLIP TO value                         { be_transform_clip($4, nullptr); }
    | SET value CLIP                            { be_transform_clip($2, nullptr); }
    | SET value CLIP value                      { be_transform_clip($2, $4); }
    | SET value CLIP TO value                   { be_transform_clip($2, $5); }
    | SET value EDITABLE opt_to value           { be_set_link_property($2, BE_L_EDITABLE, $5); }
    | SET value EDIT PROGRAM opt_to value       { be_set_link_property($2, BE_L_EDIT_PROGRAM, $6); }
    | SET value INIT PROGRAM opt_to value       { be_set_link_property($2, BE_L_INIT_PROGRAM, $6); }
    | SET value FILTER PROGRAM opt_to value     { be_set_link_property($2, BE_L_FILTER_PROGRAM, $6); }
    | SET value LINK TYPE opt_to MONOCOLOR      { be_set_link_property($2, BE_L_MONOCOLOUR, nullptr); }
    | SET value LINK TYPE opt_to TRUECOLOR      { be_set_link_property($2, BE_L_TRUECOLOUR, nullptr); }
    | SET value LINK EXTENSION opt_to value     { be_set_link_property($2, BE_L_EXTENSION, $6); }
    | SET value INPUT value opt_to BAND value   { be_set_input_band($2, $4, $7); }
    | TURN value value                          { be_turn($2, $3); }
    | ADD value                                 { be_add_object($2, nullptr); }
    | ADD value LAYER                           { be_add_new(BE_LAYER, be_layer_type_of($2), nullptr); }
    | ADD value TRANSFORM                       { be_add_new(BE_TRANSFORM, be_type_code($2, BE_TRANSFORM_TYPE), nullptr); }
    | ADD value FILTER                          { be_add_new(BE_FILTER, be_type_code($2, BE_FILTER_TYPE), nullptr); }
    | ADD value TRANSFORM LAYER INPUT value     { be_add_new(BE_TRANSFORM, be_type_code($2, BE_TRANSFORM_TYPE), $6); }
    | ADD value TRANSFORM TO LAYER INPUT value  { be_add_new(BE_TRANSFORM, be_type_code($2, BE_TRANSFORM_TYPE), $7); }
    | ADD value FILTER LAYER INPUT value        { be_add_new(BE_FILTER, be_type_code($2, BE_FILTER_TYPE), $6); }
    | ADD value FILTER TO LAYER INPUT value     { be_add_new(BE_FILTER, be_type_code($2, BE_FILTER_TYPE), $7); }
    | ADD value LAYER INPUT value               { be_add_object($2, $5); }
    | ADD value TO LAYER INPUT value            { be_add_object($2, $6); }
    | DELETE value                              { be_delete($2); }
    | SAVE AS DATASET value                     { be_save_as_dataset(nullptr, $4, nullptr, nullptr, nullptr, nullptr); }
    | SAVE AS DATASET value unary unary unary unary
                                                { be_save_as_dataset(nullptr, $4, $5, $6, $7, $8); }
    | SAVE value AS DATASET value               { be_save_as_dataset($2, $5, nullptr, nullptr, nullptr, nullptr); }
    | SAVE value AS DATASET value unary unary unary unary
                                                { be_save_as_dataset($2, $5, $6, $7, $8, $9); }
    | ADD value POINT unary unary               { be_add_point($2, $4, $5); }
    | DUPLICATE unary                           { be_value_free(be_duplicate($2)); }
    | SET value NAME opt_to value
        { be_set_property($2, BE_P_NAME, $5); }
    | SET value DESCRIPTION opt_to value
        { be_set_description($2, $5); }
    | SET value MODE opt_to value
        { be_set_property($2, BE_P_MODE, $5); }
    | SET value LUT opt_to value
        { be_set_property($2, BE_P_LUT, $5); }
    | SET value ZSCALE opt_to value
        { be_set_property($2, BE_P_ZSCALE, $5); }
    | SET value ZOFFSET opt_to value
        { be_set_property($2, BE_P_ZOFFSET, $5); }
    | SET value TRANSPARENCY opt_to value
        { be_set_property($2, BE_P_TRANSPARENCY, $5); }
    | SET value DATUM opt_to value
        { be_set_property($2, BE_P_DATUM, $5); }
    | SET value PROJECTION opt_to value
        { be_set_property($2, BE_P_PROJECTION, $5); }
    | SET value UNITS opt_to value
        { be_set_property($2, BE_P_UNITS, $5); }
    | SET value COORDSYS opt_to value
        { be_set_property($2, BE_P_COORDSYS, $5); }
    | SET value COORDSYS CHANGEABLE opt_to value
        { be_set_property($2, BE_P_COORDSYS_CHANGEABLE, $6); }
    | SET value MOSAIC TYPE opt_to value
        { be_set_property($2, BE_P_MOSAIC_TYPE, $6); }
    | SET value SUPERSAMPLE TYPE opt_to value
        { be_set_property($2, BE_P_SUPERSAMPLE_TYPE, $6); }
    | SET value TYPE opt_to value
        { if (!be_set_type($2, $5)) be_set_property($2, BE_P_TYPE, $5); }
    | SET value FORMULA opt_to value            { be_set_layer_formula($2, $5); }
    | SET value TO value                        { be_set_formula_text($2, $4); }
    | SET value ROWS opt_to value               { be_set_filter($2, BE_F_ROWS, $5); }
    | SET value COLS opt_to value               { be_set_filter($2, BE_F_COLS, $5); }
    | SET value POSTSAMPLED value               { be_set_filter($2, BE_F_POSTSAMPLED, $4); }
    | SET value SCALE opt_to value              { be_set_filter($2, BE_F_SCALE, $5); }
    | SET value THRESHOLD_VALUE opt_to value    { be_set_filter($2, BE_F_THRESHOLD, $5); }
    | SET value USERFILE opt_to value           { be_set_filter($2, BE_F_USERFILE, $5); }
    | SET value USERFUNC opt_to value           { be_set_filter($2, BE_F_USERFUNC, $5); }
    | SET value PARAMS opt_to value             { be_set_filter($2, BE_F_PARAMS, $5); }
    | SET value MATRIX unary unary value        { be_set_matrix($2, $4, $5, $6); }
    | SET value AZIMUTH opt_to value
        { be_set_property($2, BE_P_AZIMUTH, $5); }
    | SET value ELEVATION opt_to value
        { be_set_property($2, BE_P_ELEVATION, $5); }
    | SET value SHADING value                   { be_set_property($2, BE_P_SHADING, $4); }
    | SET value BACKGROUND opt_to value         { be_set_background_colour($2, $5, nullptr, nullptr, nullptr); }
    | SET value BACKGROUND opt_to unary unary unary
        { be_set_background_colour($2, nullptr, $5, $6, $7); }
    | SET value COLOUR opt_to value             { be_set_layer_colour($2, $5, nullptr, nullptr, nullptr); }
    | SET value COLOUR opt_to colour_value      { be_set_layer_colour($2, $5, nullptr, nullptr, nullptr); }
    | SET value BACKGROUND opt_to colour_value  { be_set_background_colour($2, $5, nullptr, nullptr, nullptr); }
    | SET value COLOUR opt_to unary unary unary { be_set_layer_colour($2, nullptr, $5, $6, $7); }
    | limit_form                                { be_value_free($1); }
    | MOVE value UP                             { be_move($2, 0); }
    | MOVE value DOWN                           { be_move($2, 1); }
    | MOVE value opt_to step_end                { be_move($2, $4); }
    | SELECT value                              { be_select($2); }
    | new_form                                  { be_value_free($1); }
    | copy_form                                 { be_value_free($1); }
    | nav_form                                  { be_value_free($1); }
    | IF nav_form THEN GOTO IDENT               { be_if_object($2, $5, nullptr); }
    | IF nav_form THEN GOTO IDENT ELSE GOTO IDENT
                                                { be_if_object($2, $5, $8); }
    ;

colour_value
    : COLOURVAL value ',' value ',' value       { $$ = be_colour3($2, $4, $6); }
    | COLOURVAL value                           { $$ = be_colour1($2); }
    ;

step_end
    : FIRST                                     { $$ = 2; }
    | TOP                                       { $$ = 2; }
    | LAST                                      { $$ = 3; }
    | BOTTOM                                    { $$ = 3; }
    ;

limit_form
    : SET value INPUT MIN opt_to value          { $$ = be_set_transform_limit($2, true, false, $6); }
    | SET value INPUT MAX opt_to value          { $$ = be_set_transform_limit($2, true, true, $6); }
    | SET value OUTPUT MIN opt_to value         { $$ = be_set_transform_limit($2, false, false, $6); }
    | SET value OUTPUT MAX opt_to value         { $$ = be_set_transform_limit($2, false, true, $6); }
    ;

new_form
    : NEW WINDOW                                { $$ = be_new_window(nullptr, nullptr, nullptr, nullptr); }
    | NEW WINDOW unary unary unary unary        { $$ = be_new_window($3, $4, $5, $6); }
    | NEW ALGORITHM                             { $$ = be_new_object(BE_ALGORITHM, 0); }
    | NEW SURFACE                               { $$ = be_new_object(BE_SURFACE, 0); }
    | NEW layer_type LAYER                      { $$ = be_new_object(BE_LAYER, $2); }
    | NEW transform_type TRANSFORM              { $$ = be_new_object(BE_TRANSFORM, $2); }
    | NEW FORMULA                               { $$ = be_new_object(BE_FORMULA, 0); }
    | NEW filter_type FILTER                    { $$ = be_new_object(BE_FILTER, $2); }
    ;

copy_form
    : COPY value                                { $$ = be_copy_value($2); }
    | COPY ALGORITHM FROM value                 { $$ = be_copy_algorithm_from_window($4); }
    | COPY value TO value                       { be_copy_to_window($2, $4); $$ = be_nokind(); }
    ;

layer_type
    : RED                                       { $$ = $1; }
    | PSEUDOCOLOR                               { $$ = 8; }
    | HEIGHT                                    { $$ = 9; }
    | LINK                                      { $$ = 12; }
    | VARIABLE                                  { $$ = be_layer_type_of(be_var_value($1)); }
    | VARIABLE subscripts                       { $$ = be_layer_type_of(be_element_value($1, $2)); }
    ;

transform_type
    : LINEAR                                    { $$ = $1; }
    | VARIABLE                                  { $$ = be_type_variable($1, BE_TRANSFORM_TYPE); }
    ;

filter_type
    : CONVOLUTION                               { $$ = $1; }
    | VARIABLE                                  { $$ = be_type_variable($1, BE_FILTER_TYPE); }
    ;

step_word
    : FIRST                                     { $$ = 0; }
    | TOP                                       { $$ = 0; }
    | LAST                                      { $$ = 1; }
    | BOTTOM                                    { $$ = 1; }
    | NEXT                                      { $$ = 2; }
    | PREV                                      { $$ = 3; }
    ;

object_kind
    : WINDOW                                    { $$ = BE_WINDOW; }
    | ALGORITHM                                 { $$ = BE_ALGORITHM; }
    | SURFACE                                   { $$ = BE_SURFACE; }
    | LAYER                                     { $$ = BE_LAYER; }
    | FORMULA                                   { $$ = BE_FORMULA; }
    | TRANSFORM                                 { $$ = BE_TRANSFORM; }
    | FILTER                                    { $$ = BE_FILTER; }
    ;

layer_class
    : %empty                                    { $$ = 0; }
    | RASTER                                    { $$ = 100; }
    | VECTOR                                    { $$ = 200; }
    | layer_type                                { $$ = 300 + $1; }
    | ACTIVE                                    { $$ = 1000; }
    | ACTIVE RASTER                             { $$ = 1100; }
    | ACTIVE VECTOR                             { $$ = 1200; }
    | ACTIVE layer_type                         { $$ = 1300 + $2; }
    ;

nav_form
    : '(' nav_form ')'                          { $$ = $2; }
    | CURRENT object_kind                       { be_nav_which = -1; $$ = be_current_query($2); }
    | step_word WINDOW                          { be_nav_which = $1; $$ = be_step_object($1, BE_WINDOW); }
    | step_word ALGORITHM                       { be_nav_which = $1; $$ = be_step_object($1, BE_ALGORITHM); }
    | step_word SURFACE                         { be_nav_which = $1; $$ = be_step_object($1, BE_SURFACE); }
    | step_word TRANSFORM                       { be_nav_which = $1; $$ = be_step_chain($1, false, nullptr, -1); }
    | step_word transform_type TRANSFORM        { be_nav_which = $1; $$ = be_step_chain($1, false, nullptr, $2); }
    | step_word INPUT unary TRANSFORM           { be_nav_which = $1; $$ = be_step_chain($1, false, $3, -1); }
    | step_word INPUT unary transform_type TRANSFORM
                                                { be_nav_which = $1; $$ = be_step_chain($1, false, $3, $4); }
    | step_word FILTER                          { be_nav_which = $1; $$ = be_step_chain($1, true, nullptr, -1); }
    | step_word filter_type FILTER              { be_nav_which = $1; $$ = be_step_chain($1, true, nullptr, $2); }
    | step_word INPUT unary FILTER              { be_nav_which = $1; $$ = be_step_chain($1, true, $3, -1); }
    | step_word INPUT unary filter_type FILTER  { be_nav_which = $1; $$ = be_step_chain($1, true, $3, $4); }
    | step_word layer_class LAYER               { be_nav_which = $1;
                                                  $$ = be_step_layer($1, $2 >= 1000, ($2 % 1000) / 100, $2 % 100); }
    ;


window_name
    : MAIN                                      { $$ = 0; }
    | ALGORITHM                                 { $$ = 1; }
    | TRANSFORM                                 { $$ = 2; }
    | FILTER                                    { $$ = 3; }
    | FORMULA                                   { $$ = 4; }
    | SUNANGLE                                  { $$ = 5; }
    | PAGE SETUP                                { $$ = 6; }
    | ANNOTATION                                { $$ = 7; }
    | DEFAULTS                                  { $$ = 8; }
    | PREFERENCES                               { $$ = 9; }
    | GEOPOSITION                               { $$ = 10; }
    | PROCESS INFO                              { $$ = 11; }
    | DATASET INFO                              { $$ = 12; }
    | SCATTERGRAM                               { $$ = 13; }
    | TRAVERSE                                  { $$ = 14; }
    | REALTIME3D                                { $$ = 15; }
    | BATCH JOB                                 { $$ = 16; }
    | PROFILE                                   { $$ = 17; }
    | CELL COORD                                { $$ = 18; }
    ;

opt_to
    : %empty
    | TO
    ;

// The operands of ASK FILE: variables stay names until the statement knows which of them is
// the answer's (the last); the others are read then.
ask_args
    : ask_arg
    | ask_args ask_arg                          { $$ = be_ask_args_append($1, $2); }
    ;

ask_arg
    : VARIABLE                                  { $$ = be_ask_arg(nullptr, $1, nullptr); }
    | VARIABLE subscripts                       { $$ = be_ask_arg(nullptr, $1, $2); }
    | STRING_LITERAL                            { $$ = be_ask_arg(be_str($1), nullptr, nullptr); }
    | NUMBER_LITERAL                            { $$ = be_ask_arg(be_num($1), nullptr, nullptr); }
    | '(' value ')'                             { $$ = be_ask_arg($2, nullptr, nullptr); }
    ;

container_options
    : container_option
    | container_options container_option
    ;

// Each option is applied as it is read: positions and sizes store their value at once.
container_option
    : ITEMS                                     { be_container_option(BE_ITEMS_KEYWORD, 0, nullptr); }
    | HORIZONTAL                                { be_container_option(BE_ITEM_POSITION, $1, nullptr); }
    | LABELS_LEFT                               { be_container_option(BE_LABEL_PLACEMENT, $1, nullptr); }
    | ABOVE JUSTIFY                             { if ($1 >= 2) be_container_option(BE_JUSTIFICATION, $1 - 2, nullptr); }
    | CENTER JUSTIFY                            { be_container_option(BE_JUSTIFICATION, 2, nullptr); }
    | ABOVE unary                               { be_container_option(BE_CONTAINER_POSITION, $1, $2); }
    | WIDTH_PCT unary                           { be_container_option(BE_CONTAINER_SIZE, $1, $2); }
    ;

line_ends
    : NEWLINE                                   { be_line_end(); }
    | line_ends NEWLINE
    ;

rhs
    : value
    | value ',' value ',' value                 { $$ = be_colour3($1, $3, $5); }
    | colour_value
    | MIN unary unary                           { $$ = be_min_max(false, $2, $3); }
    | MAX unary unary                           { $$ = be_min_max(true, $2, $3); }
    | nav_form                                  { $$ = be_navigation_rhs($1, be_nav_which); }
    | limit_form
    ;

value
    : value OR value                            { $$ = be_logic_or($1, $3); }
    | value AND value                           { $$ = be_logic_and($1, $3); }
    | value EQ value                            { $$ = be_equal(false, $1, $3); }
    | value NE value                            { $$ = be_equal(true, $1, $3); }
    | value '>' value                           { $$ = be_compare('>', $1, $3); }
    | value GE value                            { $$ = be_compare('g', $1, $3); }
    | value '<' value                           { $$ = be_compare('<', $1, $3); }
    | value LE value                            { $$ = be_compare('l', $1, $3); }
    | value '+' value                           { $$ = be_arith('+', $1, $3); }
    | value '-' value                           { $$ = be_arith('-', $1, $3); }
    | value '*' value                           { $$ = be_arith('*', $1, $3); }
    | value '/' value                           { $$ = be_arith('/', $1, $3); }
    | value '%' value                           { $$ = be_arith('%', $1, $3); }
    | GETENV value %prec LOW                    { $$ = be_getenv($2); }
    | FILENAME value %prec LOW                  { $$ = be_file_part(0, $2); }
    | DIRNAME value %prec LOW                   { $$ = be_file_part(1, $2); }
    | FILEEXT value %prec LOW                   { $$ = be_file_part(2, $2); }
    | FORMAT unary value %prec LOW              { $$ = be_format_value($2, $3); }
    | unary
    ;

unary
    : '!' unary                                 { $$ = be_logic_not($2); }
    | SIN unary                                 { $$ = be_nokind(); be_math_function($$, $1, $2, nullptr); }
    | SIN unary unary                           { $$ = be_nokind(); be_math_function($$, $1, $2, $3); }
    | primary
    ;

primary
    : NUMBER_LITERAL                            { $$ = be_num($1); }
    | LOAD ALGORITHM value                      { $$ = be_load_algorithm($3); }
    | LOAD FORMULA value                        { $$ = be_load_formula(nullptr, $3); }
    | LOAD value FORMULA value                  { $$ = be_load_formula($2, $4); }
    | LOAD FILTER value                         { $$ = be_load_filter($3); }
    | STRING_LITERAL                            { $$ = be_str($1); }
    | CHAR_LITERAL                              { $$ = be_str($1); }
    | ON                                        { $$ = be_num(1); }
    | TRUE                                      { $$ = be_num(1); }
    | OFF                                       { $$ = be_num(0); }
    | FALSE                                     { $$ = be_num(0); }
    | keyword_value
    | current_object
    | VARIABLE                                  { $$ = be_var_value($1); }
    | VARIABLE subscripts                       { $$ = be_element_value($1, $2); }
    | TIMESTAMP                                 { $$ = be_timestamp(); }
    | TEMPNAME                                  { $$ = be_tempname(); }
    | primary ACTIVE                            { $$ = be_active($1); }
    | '(' value ')'                             { $$ = $2; }
    | get_query
    | new_form
    | copy_form
    | DUPLICATE unary                           { $$ = be_duplicate($2); }
    | BUILD RELATIVE FILESPEC unary unary       { $$ = be_build_filespec(false, $4, $5); }
    | BUILD ABSOLUTE FILESPEC unary unary       { $$ = be_build_filespec(true, $4, $5); }
    | BUILD FILE PATH unary                     { $$ = be_build_file_path(1, $4, nullptr, nullptr, nullptr); }
    | BUILD FILE PATH unary unary               { $$ = be_build_file_path(2, $4, $5, nullptr, nullptr); }
    | BUILD FILE PATH unary unary unary         { $$ = be_build_file_path(3, $4, $5, $6, nullptr); }
    | BUILD FILE PATH unary unary unary unary   { $$ = be_build_file_path(4, $4, $5, $6, $7); }
    ;

keyword_value
    : RED                                       { $$ = be_code(BE_LAYER_TYPE, $1); }
    | LINK                                      { $$ = be_code(BE_LAYER_TYPE, 12); }
    | RGB                                       { $$ = be_code(BE_COLOUR_MODE, $1); }
    | K2D                                       { $$ = be_code(BE_VIEW_MODE, $1); }
    | NORMAL                                    { $$ = be_code(BE_PAGE_VIEW_MODE, 0); }
    | LAYOUT                                    { $$ = be_code(BE_PAGE_VIEW_MODE, 1); }
    | CONTENTS                                  { $$ = be_code(BE_PAGE_VIEW_MODE, 2); }
    | RAW                                       { $$ = be_code(BE_COORD_TYPE, $1); }
    | OVERLAY                                   { $$ = be_code(BE_MOSAIC_TYPE, $1); }
    | UINT8                                     { $$ = be_code(BE_CELL_TYPE, $1); }
    | NEAREST                                   { $$ = be_code(BE_SUPERSAMPLE_TYPE, $1); }
    | LINEAR                                    { $$ = be_code(BE_TRANSFORM_TYPE, $1); }
    | CONVOLUTION                               { $$ = be_code(BE_FILTER_TYPE, $1); }
    | PSEUDOCOLOR                               { $$ = be_code(BE_PSEUDO_LAYER_TYPE, 1); }
    | HEIGHT                                    { $$ = be_code(BE_HEIGHT_LAYER_TYPE, 1); }
    | ZOOM                                      { $$ = be_code(BE_PAGE_CONSTRAINTS, 0); }
    | PAGE                                      { $$ = be_code(BE_PAGE_CONSTRAINTS, 1); }
    | BORDER                                    { $$ = be_code(BE_PAGE_CONSTRAINTS, 2); }
    | SCALE                                     { $$ = be_code(BE_PAGE_CONSTRAINTS, 3); }
    ;

current_object
    : WINDOW                                    { $$ = be_current_object(BE_WINDOW); }
    | ALGORITHM                                 { $$ = be_current_object(BE_ALGORITHM); }
    | SURFACE                                   { $$ = be_current_object(BE_SURFACE); }
    | LAYER                                     { $$ = be_current_object(BE_LAYER); }
    | FORMULA                                   { $$ = be_current_object(BE_FORMULA); }
    | TRANSFORM                                 { $$ = be_current_object(BE_TRANSFORM); }
    | FILTER                                    { $$ = be_current_object(BE_FILTER); }
    ;

get_query
    : GET value COLOR_RED                       { $$ = be_get_colour_component($2, 0); }
    | GET value COLOR_GREEN                     { $$ = be_get_colour_component($2, 1); }
    | GET value COLOR_BLUE                      { $$ = be_get_colour_component($2, 2); }
    | GET VERSION_STRING                        { $$ = be_get_version(false); }
    | GET PREFERENCE value value                { $$ = be_get_preference($3, $4, 0, nullptr, nullptr, nullptr); }
    | GET PREFERENCE value value DOUBLE         { $$ = be_get_preference($3, $4, $5, nullptr, nullptr, nullptr); }
    | GET PREFERENCE value colour_value         { $$ = be_get_preference($3, $4, 4, nullptr, nullptr, nullptr); }
    | GET PREFERENCE value unary unary unary    { $$ = be_get_preference($3, nullptr, 4, $4, $5, $6); }
    | GET VERSION_NUMBER                        { $$ = be_get_version(true); }
    | GET SCREEN WIDTH                          { $$ = be_get_screen(false); }
    | GET SCREEN HEIGHT                         { $$ = be_get_screen(true); }
    | GET NATIVE FILE SEP                       { $$ = be_get_separator(0); }
    | GET NATIVE PATH SEP                       { $$ = be_get_separator(1); }
    | GET ENGLISH FILE SEP                      { $$ = be_get_separator(2); }
    | GET value SIZE                            { $$ = be_get_file_size($2); }
    | GET value FREE SPACE                      { $$ = be_get_free_space($2); }
    | GET PAGE WIDTH
        { $$ = be_get_page_length(nullptr, 0, -1); }
    | GET value PAGE WIDTH
        { $$ = be_get_page_length($2, 0, -1); }
    | GET PAGE WIDTH MM
        { $$ = be_get_page_length(nullptr, 0, $4); }
    | GET value PAGE WIDTH MM
        { $$ = be_get_page_length($2, 0, $5); }
    | GET PAGE HEIGHT
        { $$ = be_get_page_length(nullptr, 1, -1); }
    | GET value PAGE HEIGHT
        { $$ = be_get_page_length($2, 1, -1); }
    | GET PAGE HEIGHT MM
        { $$ = be_get_page_length(nullptr, 1, $4); }
    | GET value PAGE HEIGHT MM
        { $$ = be_get_page_length($2, 1, $5); }
    | GET PAGE TOP BORDER
        { $$ = be_get_page_length(nullptr, 2, -1); }
    | GET value PAGE TOP BORDER
        { $$ = be_get_page_length($2, 2, -1); }
    | GET PAGE TOP BORDER MM
        { $$ = be_get_page_length(nullptr, 2, $5); }
    | GET value PAGE TOP BORDER MM
        { $$ = be_get_page_length($2, 2, $6); }
    | GET PAGE BOTTOM BORDER
        { $$ = be_get_page_length(nullptr, 3, -1); }
    | GET value PAGE BOTTOM BORDER
        { $$ = be_get_page_length($2, 3, -1); }
    | GET PAGE BOTTOM BORDER MM
        { $$ = be_get_page_length(nullptr, 3, $5); }
    | GET value PAGE BOTTOM BORDER MM
        { $$ = be_get_page_length($2, 3, $6); }
    | GET PAGE ABOVE BORDER
        { $$ = be_get_page_length(nullptr, 4 + $3, -1); }
    | GET value PAGE ABOVE BORDER
        { $$ = be_get_page_length($2, 4 + $4, -1); }
    | GET PAGE ABOVE BORDER MM
        { $$ = be_get_page_length(nullptr, 4 + $3, $5); }
    | GET value PAGE ABOVE BORDER MM
        { $$ = be_get_page_length($2, 4 + $4, $6); }
    | GET PAGE SCALE
        { $$ = be_get_page_scale(nullptr); }
    | GET value PAGE SCALE
        { $$ = be_get_page_scale($2); }
    | GET PAGE SIZE
        { $$ = be_get_page_size(nullptr); }
    | GET value PAGE SIZE
        { $$ = be_get_page_size($2); }
    | GET PAGE CONSTRAINTS
        { $$ = be_get_page_constraints(nullptr); }
    | GET value PAGE CONSTRAINTS
        { $$ = be_get_page_constraints($2); }
    | GET NAME
        { $$ = be_get_algorithm_name(be_current.algorithm, nullptr); }
    | GET value NAME
        { $$ = be_get_algorithm_name(nullptr, $2); }
    | GET value DESCRIPTION
        { $$ = be_get_property($2, BE_P_DESCRIPTION); }
    | GET value MODE
        { $$ = be_get_property($2, BE_P_MODE); }
    | GET value LUT
        { $$ = be_get_property($2, BE_P_LUT); }
    | GET value LAYER COUNT
        { $$ = be_get_property($2, BE_P_LAYER_COUNT); }
    | GET value SURFACE COUNT
        { $$ = be_get_property($2, BE_P_SURFACE_COUNT); }
    | GET VIEW MODE
        { $$ = be_get_property(nullptr, BE_P_VIEW_MODE); }
    | GET value VIEW MODE
        { $$ = be_get_property($2, BE_P_VIEW_MODE); }
    | GET PAGE VIEW MODE
        { $$ = be_get_property(nullptr, BE_P_PAGE_VIEW_MODE); }
    | GET value PAGE VIEW MODE
        { $$ = be_get_property($2, BE_P_PAGE_VIEW_MODE); }
    | GET value DATUM
        { $$ = be_get_property($2, BE_P_DATUM); }
    | GET value PROJECTION
        { $$ = be_get_property($2, BE_P_PROJECTION); }
    | GET value COORDSYS
        { $$ = be_get_property($2, BE_P_COORDSYS); }
    | GET value UNITS
        { $$ = be_get_property($2, BE_P_UNITS); }
    | GET value MOSAIC TYPE
        { $$ = be_get_property($2, BE_P_MOSAIC_TYPE); }
    | GET value SUPERSAMPLE TYPE
        { $$ = be_get_property($2, BE_P_SUPERSAMPLE_TYPE); }
    | GET value TYPE
        { $$ = be_get_property($2, BE_P_TYPE); }
    | GET value DATASET
        { $$ = be_get_property($2, BE_P_DATASET); }
    | GET value SHADING
        { $$ = be_get_property($2, BE_P_SHADING); }
    | GET value AZIMUTH
        { $$ = be_get_property($2, BE_P_AZIMUTH); }
    | GET value ELEVATION
        { $$ = be_get_property($2, BE_P_ELEVATION); }
    | GET value INPUT COUNT
        { $$ = be_get_property($2, BE_P_INPUT_COUNT); }
    | GET BACKGROUND
        { $$ = be_get_background_colour(be_current.algorithm, nullptr); }
    | GET value BACKGROUND
        { $$ = be_get_background_colour(nullptr, $2); }
    | GET COLOUR
        { $$ = be_get_layer_colour(be_current.layer, nullptr); }
    | GET value COLOUR
        { $$ = be_get_layer_colour(nullptr, $2); }
    | GET value INPUT MIN                       { $$ = be_get_transform_limit($2, true, false); }
    | GET value INPUT MAX                       { $$ = be_get_transform_limit($2, true, true); }
    | GET value OUTPUT MIN                      { $$ = be_get_transform_limit($2, false, false); }
    | GET value OUTPUT MAX                      { $$ = be_get_transform_limit($2, false, true); }
    | GET value ROTATION                        { $$ = be_get_rotation($2); }
    | GET value CELL TYPE                       { $$ = be_get_layer_dataset_info($2, 0); }
    | GET value EDITABLE                        { $$ = be_get_link_property($2, BE_L_EDITABLE); }
    | GET value EDIT PROGRAM                    { $$ = be_get_link_property($2, BE_L_EDIT_PROGRAM); }
    | GET value INIT PROGRAM                    { $$ = be_get_link_property($2, BE_L_INIT_PROGRAM); }
    | GET value LINK EXTENSION                  { $$ = be_get_link_property($2, BE_L_EXTENSION); }
    | GET value CELL SIZEX                      { $$ = be_get_layer_dataset_info($2, 1); }
    | GET value CELL SIZEY                      { $$ = be_get_layer_dataset_info($2, 2); }
    | GET value OUTPUT TRANSFORM COUNT          { $$ = be_get_chain_count($2, false, nullptr); }
    | GET value OUTPUT FILTER COUNT             { $$ = be_get_chain_count($2, true, nullptr); }
    | GET value INPUT unary TRANSFORM COUNT     { $$ = be_get_chain_count($2, false, $4); }
    | GET value INPUT unary FILTER COUNT        { $$ = be_get_chain_count($2, true, $4); }
    | GET value ROWS                            { $$ = be_get_filter($2, BE_F_ROWS); }
    | GET value COLS                            { $$ = be_get_filter($2, BE_F_COLS); }
    | GET value POSTSAMPLED                     { $$ = be_get_filter($2, BE_F_POSTSAMPLED); }
    | GET value SCALE                           { $$ = be_get_filter($2, BE_F_SCALE); }
    | GET value THRESHOLD_VALUE                 { $$ = be_get_filter($2, BE_F_THRESHOLD); }
    | GET value USERFILE                        { $$ = be_get_filter($2, BE_F_USERFILE); }
    | GET value USERFUNC                        { $$ = be_get_filter($2, BE_F_USERFUNC); }
    | GET value PARAMS                          { $$ = be_get_filter($2, BE_F_PARAMS); }
    | GET value MATRIX unary unary              { $$ = be_get_matrix($2, $4, $5); }
    | GET value BAND COUNT                      { $$ = be_get_band_count($2); }
    | GET value BAND unary DESCRIPTION          { $$ = be_get_band_description($2, $4); }
    | GET value FORMULA                         { $$ = be_get_layer_formula($2); }
    | GET value VISIBILITY                      { $$ = be_get_layer_visibility($2); }
    | GET value X_COORD FROM unary unary        { $$ = be_get_layer_cell_extent(1, $2, $5, $6); }
    | GET value Y_COORD FROM unary unary        { $$ = be_get_layer_cell_extent(0, $2, $5, $6); }
    | GET value TOPLEFT EASTINGS                { $$ = be_get_extent($2, $3, $4); }
    | GET value CONTENTS TOPLEFT EASTINGS       { $$ = be_get_contents_extent($2, $4, $5); }
    | GET value PAGE TOPLEFT EASTINGS           { $$ = be_get_page_extent($2, $4, $5); }
    ;

subscripts
    : subscript
    | subscripts subscript                      { $$ = be_subscripts_append($1, $2); }
    ;

subscript
    : '[' value ']'                             { $$ = be_subscript_of($2); }
    | '[' IDENT ']'                             { $$ = be_subscript_ident($2); }
    ;

%%
