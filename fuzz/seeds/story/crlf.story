type { Door, 5 }
object { Gate, 5, (1,2,3,4) }
