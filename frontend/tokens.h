#ifndef TABVET_FRONTEND_TOKENS_H_
#define TABVET_FRONTEND_TOKENS_H_

// Token numbers the lexer returns and the parser's tables expect. Tokens that
// stand for a single character ( ) * + , - / : ? [ ] { } are that character's
// own code; the others are numbered from 257 as a yacc grammar numbers them
// (ORDER TOKENS: the grammar's %token declarations give the same numbers).

constexpr int kTokenEnd = 0;          // end of the buffer or a NUL byte
constexpr int kTokenIf = 257;
constexpr int kTokenThen = 258;
constexpr int kTokenElse = 259;
constexpr int kTokenEndif = 260;
constexpr int kTokenSwitch = 261;
constexpr int kTokenCase = 262;
constexpr int kTokenDefault = 263;
constexpr int kTokenEndswitch = 264;
constexpr int kTokenAssign = 265;     // "=" not followed by "="
constexpr int kTokenStop = 266;
constexpr int kTokenVariable = 267;   // a word naming a predefined variable
constexpr int kTokenConstant = 268;   // a word naming a named constant, or an unknown word
constexpr int kTokenReal = 269;       // digits with a decimal point
constexpr int kTokenInteger = 270;    // digits only
constexpr int kTokenString = 271;     // text between quotes
constexpr int kTokenAnd = 272;
constexpr int kTokenOr = 273;
constexpr int kTokenGe = 274;
constexpr int kTokenLe = 275;
constexpr int kTokenLt = 276;
constexpr int kTokenGt = 277;
constexpr int kTokenEq = 278;
constexpr int kTokenNe = 279;
constexpr int kTokenIn = 280;
constexpr int kTokenNi = 281;
constexpr int kTokenNot = 282;

constexpr int kFirstNamedToken = kTokenIf;
constexpr int kLastNamedToken = kTokenNot;

#endif  // TABVET_FRONTEND_TOKENS_H_
