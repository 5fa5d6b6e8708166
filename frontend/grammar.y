/* The pen-table grammar. The build runs bison over this file only to get the
   LALR(1) tables; frontend/parser.cc drives them with its own engine. A rule
   that does something when it is reduced names its action in braces at its
   end, "{ If }": tools/extract_parse_tables.py reads the names back from
   bison's output, makes them the ParseAction enum and maps each rule's number
   to its action, so rules may be added or moved freely and parser.cc's switch
   over ParseAction must handle every name. A rule with the error token or of
   one token must name an action; a rule without one passes its part on. Token
   numbers are the lexer's (ORDER TOKENS: frontend/tokens.h). */

%expect 1  /* after a case value's first signed value, "-" shifts into a range */

%token IF 257 THEN 258 ELSE 259 ENDIF 260
%token SWITCH 261 CASE 262 DEFAULT 263 ENDSWITCH 264
%token ASSIGN 265 STOP 266 VARIABLE 267 CONSTANT 268
%token REAL 269 INTEGER 270 STRING 271
%token AND 272 OR 273 GE 274 LE 275 LT 276 GT 277 EQ 278 NE 279
%token IN 280 NI 281 NOT 282

/* From the loosest to the tightest binding; the unary minus takes the level
   of "-". */
%left OR AND
%left GE LE GT LT EQ NE
%precedence IN NI
%left '+' '-'
%left '*' '/'
%precedence NOT

%start statements

%%

statements
    : statement
    | statements statement
    | error                 { SyntaxStatementList }
    ;
statement
    : if_statement
    | switch_statement
    | assignment
    | stop_statement
    ;
if_statement
    : IF '(' expression ')' then_mark statements endif_mark                       { If }
    | IF '(' expression ')' then_mark statements else_mark statements endif_mark  { IfElse }
    | IF error                                                                    { SyntaxAfterIf }
    | IF '(' error                                                                { SyntaxAfterIfParen }
    | IF '(' expression error                                                     { SyntaxAfterIfCondition }
    | IF '(' expression ')' error                                                 { SyntaxAfterIfParens }
    | IF '(' expression ')' then_mark statements error                            { SyntaxThenStatements }
    ;
switch_statement
    : SWITCH '(' expression switch_close case_list endswitch_mark  { Switch }
    | SWITCH error                                                 { SyntaxAfterSwitch }
    | SWITCH '(' error                                             { SyntaxAfterSwitchParen }
    | SWITCH '(' expression error                                  { SyntaxAfterSwitchExpression }
    ;
assignment
    : target ASSIGN assigned_value  { Assign }
    | target error                  { SyntaxAfterVariable }
    | target ASSIGN error           { SyntaxAfterEquals }
    ;
stop_statement
    : STOP  { Stop }
    ;
then_mark
    : THEN  { OpenStatements }
    ;
else_mark
    : ELSE  { Else }
    ;
endif_mark
    : ENDIF  { CloseStatements }
    ;
switch_close
    : ')'  { OpenStatements }
    ;
endswitch_mark
    : ENDSWITCH  { CloseStatements }
    ;
case_list
    : case_clause
    | case_list case_clause
    | error                  { SyntaxCaseList }
    ;
case_clause
    : CASE case_value label_end statements  { Case }
    | DEFAULT label_end statements          { Default }
    | CASE error                            { SyntaxAfterCase }
    | CASE case_value error                 { SyntaxAfterCaseValue }
    | DEFAULT error                         { SyntaxAfterDefault }
    ;
label_end
    : '?'  { OpenStatements }
    ;
in_list
    : value_list  { ValueList }
    | variable    { ValueList }
    ;
value_list
    : case_value
    | value_list ',' case_value
    ;
case_value
    : string_literal
    | signed_value
    | signed_value '-' signed_value  { Range }
    ;
signed_value
    : '-' working_units   { NegateLiteral }
    | working_units
    | '-' number_literal  { NegateLiteral }
    | number_literal
    | constant
    ;
assigned_value
    : series_literal
    | expression
    ;
working_units
    : number_literal ':'                                     { UnitsMaster }
    | number_literal ':' ':'                                 { UnitsMaster }
    | number_literal ':' number_literal                      { UnitsMasterSub }
    | number_literal ':' number_literal ':'                  { UnitsMasterSub }
    | number_literal ':' number_literal ':' integer_literal  { UnitsMasterSubPositional }
    | ':' number_literal ':' integer_literal                 { UnitsSubPositional }
    | ':' number_literal                                     { UnitsSub }
    | ':' number_literal ':'                                 { UnitsSub }
    | ':' ':' integer_literal                                { UnitsPositional }
    ;
series_literal
    : '(' number_literal series_comma series_tail ')'  { Series }
    ;
series_tail
    : number_literal
    | series_tail series_comma number_literal
    ;
series_comma
    : ','  { SeriesComma }
    ;
expression
    : expression '+' expression         { Add }
    | expression '-' expression         { Subtract }
    | expression '*' expression         { Multiply }
    | expression '/' expression         { Divide }
    | NOT expression                    { Not }
    | '-' expression                    { Negate }
    | expression GE expression          { Ge }
    | expression LE expression          { Le }
    | expression GT expression          { Gt }
    | expression LT expression          { Lt }
    | expression EQ expression          { Eq }
    | expression NE expression          { Ne }
    | expression OR expression          { Or }
    | expression AND expression         { And }
    | expression list_operator in_list  { ListOp }
    | '(' expression ')'
    | variable
    | constant
    | number_literal
    | string_literal
    | working_units
    ;
list_operator
    : IN  { In }
    | NI  { Ni }
    ;
target
    : VARIABLE  { Target }
    ;
number_literal
    : REAL             { Real }
    | integer_literal
    ;
integer_literal
    : INTEGER  { Integer }
    ;
string_literal
    : STRING  { String }
    ;
variable
    : VARIABLE  { Variable }
    ;
constant
    : CONSTANT  { Constant }
    ;

%%
