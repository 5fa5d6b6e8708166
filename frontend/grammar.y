/* The pen-table grammar. The build runs bison over this file only to get the
   LALR(1) tables; frontend/parser.cc drives them with its own engine and runs
   each rule's action by rule number, so the rules carry no actions here and
   their order is the numbering the actions use (ORDER RULES: the switch in
   parser.cc follows it). Token numbers are the lexer's (ORDER TOKENS:
   frontend/tokens.h). */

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

statements                /*  1 */ : statement
                          /*  2 */ | statements statement
                          /*  3 */ | error
                          ;
statement                 /*  4 */ : if_statement
                          /*  5 */ | switch_statement
                          /*  6 */ | assignment
                          /*  7 */ | stop_statement
                          ;
if_statement              /*  8 */ : IF '(' expression ')' then_mark statements endif_mark
                          /*  9 */ | IF '(' expression ')' then_mark statements else_mark statements endif_mark
                          /* 10 */ | IF error
                          /* 11 */ | IF '(' error
                          /* 12 */ | IF '(' expression error
                          /* 13 */ | IF '(' expression ')' error
                          /* 14 */ | IF '(' expression ')' then_mark statements error
                          ;
switch_statement          /* 15 */ : SWITCH '(' expression switch_close case_list endswitch_mark
                          /* 16 */ | SWITCH error
                          /* 17 */ | SWITCH '(' error
                          /* 18 */ | SWITCH '(' expression error
                          ;
assignment                /* 19 */ : target ASSIGN assigned_value
                          /* 20 */ | target error
                          /* 21 */ | target ASSIGN error
                          ;
stop_statement            /* 22 */ : STOP
                          ;
then_mark                 /* 23 */ : THEN
                          ;
else_mark                 /* 24 */ : ELSE
                          ;
endif_mark                /* 25 */ : ENDIF
                          ;
switch_close              /* 26 */ : ')'
                          ;
endswitch_mark            /* 27 */ : ENDSWITCH
                          ;
case_list                 /* 28 */ : case_clause
                          /* 29 */ | case_list case_clause
                          /* 30 */ | error
                          ;
case_clause               /* 31 */ : CASE case_value label_end statements
                          /* 32 */ | DEFAULT label_end statements
                          /* 33 */ | CASE error
                          /* 34 */ | CASE case_value error
                          /* 35 */ | DEFAULT error
                          ;
label_end                 /* 36 */ : '?'
                          ;
in_list                   /* 37 */ : value_list
                          /* 38 */ | variable
                          ;
value_list                /* 39 */ : case_value
                          /* 40 */ | value_list ',' case_value
                          ;
case_value                /* 41 */ : string_literal
                          /* 42 */ | signed_value
                          /* 43 */ | signed_value '-' signed_value
                          ;
signed_value              /* 44 */ : '-' working_units
                          /* 45 */ | working_units
                          /* 46 */ | '-' number_literal
                          /* 47 */ | number_literal
                          /* 48 */ | constant
                          ;
assigned_value            /* 49 */ : series_literal
                          /* 50 */ | expression
                          ;
working_units             /* 51 */ : number_literal ':'
                          /* 52 */ | number_literal ':' ':'
                          /* 53 */ | number_literal ':' number_literal
                          /* 54 */ | number_literal ':' number_literal ':'
                          /* 55 */ | number_literal ':' number_literal ':' integer_literal
                          /* 56 */ | ':' number_literal ':' integer_literal
                          /* 57 */ | ':' number_literal
                          /* 58 */ | ':' number_literal ':'
                          /* 59 */ | ':' ':' integer_literal
                          ;
series_literal            /* 60 */ : '(' number_literal series_comma series_tail ')'
                          ;
series_tail               /* 61 */ : number_literal
                          /* 62 */ | series_tail series_comma number_literal
                          ;
series_comma              /* 63 */ : ','
                          ;
expression                /* 64 */ : expression '+' expression
                          /* 65 */ | expression '-' expression
                          /* 66 */ | expression '*' expression
                          /* 67 */ | expression '/' expression
                          /* 68 */ | NOT expression
                          /* 69 */ | '-' expression
                          /* 70 */ | expression GE expression
                          /* 71 */ | expression LE expression
                          /* 72 */ | expression GT expression
                          /* 73 */ | expression LT expression
                          /* 74 */ | expression EQ expression
                          /* 75 */ | expression NE expression
                          /* 76 */ | expression OR expression
                          /* 77 */ | expression AND expression
                          /* 78 */ | expression list_operator in_list
                          /* 79 */ | '(' expression ')'
                          /* 80 */ | variable
                          /* 81 */ | constant
                          /* 82 */ | number_literal
                          /* 83 */ | string_literal
                          /* 84 */ | working_units
                          ;
list_operator             /* 85 */ : IN
                          /* 86 */ | NI
                          ;
target                    /* 87 */ : VARIABLE
                          ;
number_literal            /* 88 */ : REAL
                          /* 89 */ | integer_literal
                          ;
integer_literal           /* 90 */ : INTEGER
                          ;
string_literal            /* 91 */ : STRING
                          ;
variable                  /* 92 */ : VARIABLE
                          ;
constant                  /* 93 */ : CONSTANT
                          ;

%%
