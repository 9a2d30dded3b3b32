%{
// Grammar of the story language. Each reduction calls one operation of the
// compile driver; the same operations run in every pass, and the driver
// decides by the pass bits what each of them does.
#include <cstring>

#include "RavCompileDriver.h"
#include "RavLog.h"
#include "RavTokens.h"

using ravlang::Tokens;

// The parser's stacks start at 200 entries and double up to 10000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

int ravyylex();
void ravyyerror(const char* message);

namespace {

void Recovering(const char* label) { RecoveryTrace(label); }

}  // namespace
%}

%define api.prefix {ravyy}
%define api.token.prefix {TOK_}
%expect 2
%expect-rr 0

%code requires {
class CRavParameter;
class CRavParameterList;
class CRavAction;
class CRavActionList;
struct CRavCondition;
}

%union {
  CRavParameter* param;
  CRavParameterList* plist;
  CRavAction* action;
  CRavActionList* alist;
  CRavCondition* cond;
  int number;
  int prefix;  // a "this" prefix: its value waits in the driver
}

%token INT_LIT 258 "integer literal"
%token REAL_LIT 259 "real literal"
%token STRING_LIT 260 "string literal"
%token VARIABLE 261 "variable"
%token IDENT 262 "identifier"
%token AND_NOT 263 "AND NOT"
%token AND 264 "AND"
%token OR 265 "OR"
%token NOT 266 "NOT"
%token version 267 "version"
%token Goal 268 "Goal"
%token SubGoals 269 "SubGoals"
%token SubGoal 270 "SubGoal"
%token SetStatus 271 "SetStatus"
%token MergeStatus 272 "MergeStatus"
%token GoalCompleted 273 "GoalCompleted"
%token Title 274 "Title"
%token INIT 275 "INIT"
%token EXIT 276 "EXIT"
%token KB 277 "KB"
%token IFF 278 "IFF"
%token IF 279 "IF"
%token THEN 280 "THEN"
%token INTEGER 281 "INTEGER"
%token REAL 282 "REAL"
%token STRING 283 "STRING"
%token LE 284 "<="
%token LT 285 "<"
%token GE 286 ">="
%token GT 287 ">"
%token NE 288 "!="
%token EQ 289 "=="
%token type 290 "type"
%token event 291 "event"
%token query 292 "query"
%token call 293 "call"
%token object 294 "object"
%token PROC 295 "PROC"
%token option 296 "option"
%token IN 297 "[in]"
%token OUT 298 "[out]"
/* Only in the merge file: a value of no type that a fact held. */
%token UNKNOWN_LIT 299 "unknown value"

%type <param> literal variable typed_variable directed_variable parameter operand
%type <plist> parameter_list parameter_list_opt
%type <action> function method_call function_call rule_action debug_hook_action
%type <cond> condition condition_chain condition_expression rule_first_part relational_condition
%type <number> relational_operator sub_goal_combination
%type <alist> action_list action_list_opt
%type <prefix> this_prefix

/* Values dropped by error recovery or by an aborted parse are freed. */
%destructor { DisposeParameter($$); } <param>
%destructor { DisposeParameterList($$); } <plist>
%destructor { DisposeAction($$); } <action>
%destructor { DisposeActionList($$); } <alist>
%destructor { DisposeCondition($$); } <cond>
/* A "this" prefix dropped with its call must not attach to a later call. */
%destructor { DropPendingThis(); } <prefix>

%%

story_source
  : %empty
  | story_source story_element
  ;

story_element
  : version_declaration
  | option_declaration
  | declaration
  | goal_declaration
  | goal_definition
  | erroneus_input_chunck
  ;

version_declaration
  : version STRING_LIT                { SetStoryVersion(Tokens.string); }
  ;

option_declaration
  : option IDENT                      { SetOption(Tokens.ident); }
  ;

declaration
  : TAV_type_definition
  | event_declaration
  | query_declaration
  | call_declaration
  | TAV_object_declaration
  ;

TAV_type_definition
  : type '{' IDENT ',' INT_LIT '}'    { DefineType(Tokens.ident, Tokens.integer); }
  | type '{' IDENT ',' INT_LIT error  {
      CompileError("type declaration syntax: missing '}'.\n");
      Recovering("TAV_type_definition 1");
      yyerrok;
    }
  | type error '}'                    {
      CompileError("type declaration incorrect. Syntax: type { <type_name>, <type_ID> }\n");
      Recovering("TAV_type_definition 2");
      yyerrok;
    }
  ;

event_declaration
  : event function_call key_list      { DeclareFunction(1, $2, Tokens.keys[0], Tokens.keys[1], Tokens.keys[2], Tokens.keys[3]); }
  ;

query_declaration
  : query function_call key_list      { DeclareFunction(2, $2, Tokens.keys[0], Tokens.keys[1], Tokens.keys[2], Tokens.keys[3]); }
  ;

call_declaration
  : call function_call key_list       { DeclareFunction(3, $2, Tokens.keys[0], Tokens.keys[1], Tokens.keys[2], Tokens.keys[3]); }
  ;

key_list
  : '(' key_list_3 ',' INT_LIT ')'    { Tokens.keys[3] = Tokens.integer; }
  ;

key_list_3
  : key_list_2 ',' INT_LIT            { Tokens.keys[2] = Tokens.integer; }
  ;

key_list_2
  : key_list_1 ',' INT_LIT            { Tokens.keys[1] = Tokens.integer; }
  ;

key_list_1
  : INT_LIT                           { Tokens.keys[0] = Tokens.integer; }
  ;

TAV_object_declaration
  : object_declaration_head key_list '}' {
      DefineObject(Tokens.ident, Tokens.objectType, Tokens.keys[0], Tokens.keys[1], Tokens.keys[2], Tokens.keys[3]);
    }
  | object_declaration_head key_list  {
      CompileError("object declaration syntax: missing '}'.\n");
      Recovering("TAV_object_declaration 1");
      yyerrok;
    }
  | object error '}'                  {
      CompileError("object declaration incorrect. Syntax: object { <identifier>, <type_ID>, (<key1>, <key2>, <key3>, <key4>) }\n");
      Recovering("TAV_object_declaration 2");
      yyerrok;
    }
  ;

object_declaration_head
  : object '{' IDENT ',' INT_LIT ','  { Tokens.objectType = Tokens.integer; }
  ;

goal_declaration
  : goal_title_declaration
  | sub_goal_declaration
  | sub_goal_combination_declaration
  | goal_set_status_declaration
  | goal_merge_status_declaration
  | init_section
  | knowledge_section
  ;

goal_definition
  : goal_statement
  ;

erroneus_input_chunck
  : error ';'                         { Recovering("erroneus_input_chunck ';'"); yyerrok; }
  | error '}'                         { Recovering("erroneus_input_chunck '}'"); yyerrok; }
  ;

goal_identification
  : Goal '(' INT_LIT ')'              { GetGoal(Tokens.integer); }
  | Goal '(' INT_LIT error            {
      CompileError("goal specification syntax: missing ')'.\n");
      Recovering("goal_identification 1");
      yyerrok;
    }
  | Goal '(' error ')'                {
      CompileError("goal ID should be an integer literal.\n");
      Recovering("goal_identification 2");
      yyerrok;
    }
  ;

goal_title_declaration
  : goal_identification '.' Title '(' STRING_LIT ')' ';' { SetGoalTitle(Tokens.string); }
  | goal_identification '.' Title '(' STRING_LIT ')' error {
      CompileError("goal title specification syntax: missing ';'.\n");
      Recovering("goal_title_declaration 1");
      yyerrok;
    }
  | goal_identification '.' Title error ';' {
      CompileError("goal title specification incorrect. Correct example: Goal(17).Title(\"Subplot orc raid\");\n");
      Recovering("goal_title_declaration 2");
      yyerrok;
    }
  ;

sub_goal_declaration
  : goal_identification '.' SubGoal '(' INT_LIT ')' ';' { SetSubGoalOf(Tokens.integer); }
  | goal_identification '.' SubGoal '(' INT_LIT ')' error {
      CompileError("sub goal specification syntax: missing ';'.\n");
      Recovering("sub_goal_declaration 1");
      yyerrok;
    }
  | goal_identification '.' SubGoal error ';' {
      CompileError("sub goal specification incorrect. Correct example: Goal(17).SubGoal(12);\n");
      Recovering("sub_goal_declaration 2");
      yyerrok;
    }
  ;

sub_goal_combination
  : AND                               { $$ = 1; }
  | OR                                { $$ = 0; }
  ;

sub_goal_combination_declaration
  : goal_identification '.' SubGoals '(' sub_goal_combination ')' ';' { SetSubGoalCombination($5); }
  | goal_identification '.' SubGoals '(' sub_goal_combination ')' error {
      CompileError("sub goal combination specification syntax: missing ';'.\n");
      Recovering("sub_goal_combination_declaration 1");
      yyerrok;
    }
  | goal_identification '.' SubGoals error ';' {
      CompileError("sub goal combination specification incorrect. Correct example: Goal(17).SubGoals(AND);\n");
      Recovering("sub_goal_combination_declaration 2");
      yyerrok;
    }
  ;

goal_set_status_declaration
  : goal_identification '.' SetStatus key_list ';' { SetGoalStatus(); }
  | goal_identification '.' SetStatus key_list error {
      CompileError("goal set status specification syntax: missing ';'.\n");
      Recovering("goal_set_status_declaration 1");
      yyerrok;
    }
  | goal_identification '.' SetStatus error ';' {
      CompileError("goal set status specification incorrect. Correct example: Goal(17).Status(1,1,0,0);\n");
      Recovering("goal_set_status_declaration 2");
      yyerrok;
    }
  ;

goal_merge_status_declaration
  : goal_identification '.' MergeStatus key_list ';' { SetGoalMergeStatus(); }
  | goal_identification '.' MergeStatus key_list error {
      CompileError("goal merge status specification syntax: missing ';'.\n");
      Recovering("goal_merge_status_declaration 1");
      yyerrok;
    }
  | goal_identification '.' MergeStatus error ';' {
      CompileError("goal merge status specification incorrect. Correct example: Goal(17).Status(1,1,0,0);\n");
      Recovering("goal_merge_status_declaration 2");
      yyerrok;
    }
  ;

goal_statement
  : goal_identification goal_block
  ;

goal_block
  : '{' section_list '}'
  | '{' section_list error            {
      CompileError("goal block syntax: missing '}'.\n");
      Recovering("goal_block 1");
      yyerrok;
    }
  | '{' error '}'                     {
      CompileError("goal block incorrect. Valid syntax: Goal(<integer>) { INIT { <TAV call list> } KB { <rule list> } EXIT { <TAV call list> } }\n");
      Recovering("goal_block 2");
      yyerrok;
    }
  ;

section_list
  : section
  | section section_list
  ;

section
  : init_section
  | knowledge_section
  | exit_section
  ;

init_section
  : INIT '{' action_list_opt '}'      { SetInitSection($3); }
  | INIT '{' action_list error        {
      CompileError("goal INIT section syntax: missing '}'.\n");
      DisposeActionList($3);
      Recovering("init_section 1");
      yyerrok;
    }
  | INIT '{' error '}'                {
      CompileError("goal INIT section incorrect: Valid syntax: Goal(<integer>) { INIT { <TAV call list> }\n");
      Recovering("init_section 2");
      yyerrok;
    }
  ;

exit_section
  : EXIT '{' action_list_opt '}'      { SetExitSection($3); }
  | EXIT '{' action_list error        {
      CompileError("goal EXIT section syntax: missing '}'.\n");
      DisposeActionList($3);
      Recovering("exit_section 1");
      yyerrok;
    }
  | EXIT '{' error '}'                {
      CompileError("goal EXIT section incorrect: Valid syntax: Goal(<integer>) { EXIT { <TAV call list> }\n");
      Recovering("exit_section 2");
      yyerrok;
    }
  ;

knowledge_section
  : KB '{' rule_list_opt '}'
  | KB '{' rule_list error            {
      CompileError("goal KB section syntax: missing '}'.\n");
      Recovering("knowledge_section 1");
      yyerrok;
    }
  | KB '{' error '}'                  {
      CompileError("goal KB section incorrect: Valid syntax: Goal(<integer>) { KB { <rule list> }\n");
      Recovering("knowledge_section 2");
      yyerrok;
    }
  ;

parameter_list_opt
  : %empty                            { $$ = nullptr; }
  | parameter_list                    { $$ = $1; }
  ;

parameter_list
  : parameter                         { $$ = AppendParameter(nullptr, $1); }
  | parameter_list ',' parameter      { $$ = AppendParameter($1, $3); }
  ;

literal
  : INT_LIT                           { $$ = CreateIntegerValue(Tokens.integer); }
  | REAL_LIT                          { $$ = CreateRealValue(Tokens.real); }
  | STRING_LIT                        { $$ = CreateStringValue(ravlang::WholeText(Tokens.string)); }
  | IDENT                             { $$ = CreateObjectValue(ravlang::WholeText(Tokens.ident)); }
  | UNKNOWN_LIT                       { $$ = CreateUnknownValue(); }
  ;

parameter
  : literal                           { $$ = $1; }
  | variable                          { $$ = $1; }
  | directed_variable                 { $$ = $1; }
  ;

directed_variable
  : IN variable                       { $$ = $2; SetDirection($$, false); }
  | OUT variable                      { $$ = $2; SetDirection($$, true); }
  ;

variable
  : VARIABLE                          { $$ = CreateVariable(Tokens.variable); }
  | typed_variable                    { $$ = $1; }
  ;

typed_variable
  : '(' INTEGER ')' VARIABLE          { $$ = SetVariableType(Tokens.variable, 1, nullptr); }
  | '(' REAL ')' VARIABLE             { $$ = SetVariableType(Tokens.variable, 2, nullptr); }
  | '(' STRING ')' VARIABLE           { $$ = SetVariableType(Tokens.variable, 3, nullptr); }
  | '(' IDENT ')' VARIABLE            { $$ = SetVariableType(Tokens.variable, 0, Tokens.ident); }
  ;

this_prefix
  : IDENT '.'                         { SetThisParameter(CreateObjectValue(Tokens.ident)); $$ = 0; }
  | variable '.'                      { SetThisParameter($1); $$ = 0; }
  ;

function_call
  : function                          { $$ = $1; }
  | method_call                       { $$ = $1; }
  ;

function_head
  : IDENT '('                         { ravlang::CopyToSlot(Tokens.functionName, Tokens.ident); }
  ;

function
  : function_head parameter_list_opt ')' { $$ = CreateFunction(Tokens.functionName, $2); }
  | function_head parameter_list error {
      CompileError("function syntax: missing ')'\n");
      DisposeParameterList($2);
      DropPendingThis();
      $$ = MarkRuleInError();
    }
  | function_head error ')'           {
      CompileError("function parameter list incorrect.\n");
      DropPendingThis();
      $$ = MarkRuleInError();
    }
  ;

method_call
  : this_prefix function              { $$ = $2; }
  ;

rule_list_opt
  : %empty
  | rule_list
  ;

rule_list
  : rule
  | rule_list rule
  ;

if_keyword
  : IF                                { SetRuleCreationToNormalRules(); }
  ;

iff_keyword
  : IFF                               { SetRuleCreationToAlwaysActiveRules(); }
  ;

proc_keyword
  : PROC                              { SetRuleCreationToRavProc(); }
  ;

rule_kind
  : if_keyword
  | iff_keyword
  | proc_keyword
  ;

rule_first_part
  : rule_kind condition_expression THEN { CheckTavQueryPlacement(); $$ = $2; }
  | rule_kind error THEN              {
      CompileError("rule condition syntax\n");
      Recovering("rule_first_part");
      $$ = nullptr;
      yyerrok;
    }
  ;

rule
  : rule_first_part action_list       { CreateRule($1, $2); }
  | rule_first_part error ';'         {
      CompileError("rule action part syntax\n");
      DisposeCondition($1);
      Recovering("rule 1");
      yyerrok;
    }
  ;

condition
  : function_call                     { $$ = CreateConditionNode($1); }
  | relational_condition              { $$ = $1; }
  ;

condition_chain
  : condition                         { $$ = $1; }
  | condition_chain AND_NOT condition { $$ = CreateNAndNode($1, $3); }
  | condition_chain AND NOT condition { $$ = CreateNAndNode($1, $4); }
  | condition_chain AND condition     { $$ = CreateAndNode($1, $3); }
  ;

condition_expression
  : condition_chain                   { $$ = $1; }
  | condition_expression AND_NOT '(' condition_chain ')' { $$ = CreateNAndNode($1, $4); }
  | condition_expression AND NOT '(' condition_chain ')' { $$ = CreateNAndNode($1, $5); }
  | condition_expression AND '(' condition_chain ')'     { $$ = CreateAndNode($1, $4); }
  | '(' condition_expression ')'      { $$ = $2; }
  ;

relational_condition
  : operand relational_operator operand { $$ = CreateBinaryCondition($1, $2, $3); }
  ;

operand
  : variable                          { $$ = $1; }
  | literal                           { $$ = $1; }
  ;

relational_operator
  : LT                                { $$ = 0; }
  | LE                                { $$ = 1; }
  | GT                                { $$ = 2; }
  | GE                                { $$ = 3; }
  | EQ                                { $$ = 4; }
  | NE                                { $$ = 5; }
  ;

action_list
  : rule_action                       { $$ = AppendToRuleActionList(nullptr, $1); }
  | action_list rule_action           { $$ = AppendToRuleActionList($1, $2); }
  ;

action_list_opt
  : %empty                            { $$ = nullptr; }
  | action_list                       { $$ = $1; }
  ;

rule_action
  : function_call ';'                 { $$ = $1; }
  | NOT function_call ';'             { $$ = $2; SetNotFlag($$); }
  | GoalCompleted ';'                 { $$ = GoalCompleted(); }
  | debug_hook_action ';'             { $$ = $1; }
  | function_call error ';'           {
      CompileError("rule action part syntax: missing ';'\n");
      Recovering("rule_action 1");
      yyerrok;
      DisposeAction($1);
      $$ = MarkRuleInError();
    }
  | NOT function_call error ';'       {
      CompileError("rule action part syntax: missing ';'\n");
      Recovering("rule_action 2");
      yyerrok;
      DisposeAction($2);
      $$ = MarkRuleInError();
    }
  | GoalCompleted error ';'           {
      CompileError("rule action part syntax: missing ';'\n");
      Recovering("rule_action 3");
      yyerrok;
      $$ = GoalCompleted();
    }
  | debug_hook_action error ';'       {
      CompileError("rule action part syntax: missing ';'\n");
      Recovering("rule_action 4");
      yyerrok;
      DisposeAction($1);
      $$ = MarkRuleInError();
    }
  ;

debug_hook_action
  : '!' INT_LIT                       { $$ = DebugHook(Tokens.integer); }
  ;

%%

// Every syntax error is one compile error quoting the token where it was
// found; the generator's own message is not used.
void ravyyerror(const char* /*message*/) {
  ReportSyntaxError(ravlang::CurrentTokenText());
}

void RavScannerRestart(std::FILE* source) { ravlang::RestartScanner(source); }

void RavReleaseScanner() { ravlang::ReleaseScanner(); }

int ravyylex() { return ravlang::NextToken(); }

int RavParse() { return ravyyparse(); }
