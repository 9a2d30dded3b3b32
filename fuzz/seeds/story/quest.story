// A small quest: the player meets the smith, fetches his hammer from the
// cave and brings it back. The host reports what happens; the story answers
// with what characters say and what the game should do.
version "Sample quest 1.0"

type { Character, 4 }
type { Item, 5 }
object { Player, 4, (100, 0, 0, 0) }
object { Smith, 4, (101, 0, 0, 0) }
object { Hammer, 5, (200, 0, 0, 0) }

event Talked((Character)_Who, (Character)_To) (1, 0, 0, 0)
event PickedUp((Character)_Who, (Item)_What) (2, 0, 0, 0)
event Died((Character)_Who) (3, 0, 0, 0)
call Say((Character)_Who, (STRING)_Text) (10, 0, 0, 0)
call GiveGold((Character)_To, (INTEGER)_Amount) (11, 0, 0, 0)
query Carries((Character)_Who, (Item)_What, [out](INTEGER)_Count) (20, 0, 0, 0)

Goal(1).Title("The smith's hammer");

INIT { Alive(Smith); }

KB {
  IF Died(_Who) THEN NOT Alive(_Who);
}

Goal(1) {
  INIT { Say(Smith, "Someone took my hammer. Bring it back from the cave!"); }
  KB {
    IF Talked(Player, Smith) AND Alive(Smith) AND NOT Asked(Smith)
    THEN Say(Smith, "My hammer is in the cave to the north."); Asked(Smith);

    IF PickedUp(Player, Hammer) THEN Found(Hammer);

    IF Talked(Player, Smith) AND Found(Hammer) AND Carries(Player, Hammer, _N) AND _N > 0
    THEN Say(Smith, "My hammer! Take this for your trouble."); GiveGold(Player, 50); GoalCompleted;
  }
  EXIT { Say(Player, "Quest complete: the smith's hammer."); }
}
