/* nested /* comment */ still */
type { Door, 3 }
object { Bob, 0, (1,2,3,4) }
Goal(x).Title("a");
KB { IF A(_X) AND (B(_X)) THEN C(); IF A() THEN B() C(); }
INIT { A(); B() }
foo;
"unterminated
// last line without a line feed
