version "1.0"
option compile_trace
option function_list
type { Character, 4 }
type { Door, 5 }
object { Bob, 4, (1, 2, 3, 4) }
object { Gate, 5, (5, 6, 7, 8) }
event Died((Character)_X) (1,0,0,0)
query Says((Character)_X, [out](STRING)_T) (2,0,0,0)
call Talk((Character)_X, (INTEGER)_N) (3,0,0,0)
call Bob.Open((Door)_D) (4,0,0,0)
