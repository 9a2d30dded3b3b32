version "1.0"
option debug_trace
type { Character, 4 }
event Died((Character)_Who) (1,2,3,4)
call Say((Character)_Who, (STRING)_Text) (2,0,0,0)
object { Bob, 4, (5,6,7,8) }
Goal(1) { Title "Start" INIT { Say(Bob, "hello"); } }
