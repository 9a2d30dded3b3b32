type { Character, 4 }
object { Bob, 4, (1, 2, 3, 4) }
event Died((Character)_X) (1,0,0,0)
call Talk((Character)_X, (INTEGER)_N) (3,0,0,0)
Goal(1).Title("Main");
Goal(2).SubGoal(1);
Goal(3).SubGoal(1);
Goal(1).SubGoals(AND);
Goal(2).SetStatus(1,0,0,0);
Goal(2).MergeStatus(1,0,0,0);
INIT { Known(Bob); }
Goal(2) {
  INIT { Talk(Bob, 1); }
  KB {
    IF Died(_X) AND Known(_X) AND NOT Hates(_X, (INTEGER)_N) THEN Talk(_X, 2); GoalCompleted;
    IFF (Died(_X)) AND NOT (Known(_X)) THEN NOT Known(_X); !1;
    PROC Greet((Character)_X) THEN Talk(_X, 3);
    IF Died(_X) AND Counter(_X, (INTEGER)_N) AND _N >= 3 THEN Greet(_X);
  }
  EXIT { Talk(Bob, 4); }
}
