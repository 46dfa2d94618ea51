#include "converter/gamess_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace converter {
namespace {

TEST(GamessGroups, AGroupRunsFromItsNameToItsNextDollar) {
    struct Case {
        const char* what;
        std::vector<std::string> cards;
        std::string openAfter;   ///< the group open after the last card; "" for none
        std::uint64_t openLine;  ///< the line it opened on
    };
    const Case cases[] = {
        {"one card", {" $CONTRL SCFTYP=RHF $END"}, "", 0},
        {"open over a card", {" $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE", "      DAMP=.TRUE."}, "$CONTRL", 1},
        {"closed on the third card", {" $CONTRL SCFTYP=RHF", "      DAMP=.TRUE.", "      MAXIT=60 $END"}, "", 0},
        {"the name alone on its card", {" $BASIS"}, "$BASIS", 1},
        {"a comment inside keeps it open", {" $BASIS", " ! $END in a comment", "  GBASIS=N31"}, "$BASIS", 1},
        {"a comment between groups", {" $A $END", "! basis below", " $BASIS GBASIS=N31"}, "$BASIS", 3},
        {"column 1 not blank", {"$CONTRL SCFTYP=RHF"}, "", 0},
        {"the $ not in column 2", {"  $CONTRL SCFTYP=RHF"}, "", 0},
        {"no blank after the name", {" $CONTRL=1"}, "", 0},
        {"a stray $END opens nothing", {" $END"}, "", 0},
        {"nor in small letters", {" $end"}, "", 0},
        {"the next $ closes, whatever follows", {" $A X=1", " $B Y=2"}, "", 0},
        {"empty cards inside", {" $ZMAT IZMAT(1)=1,", "", "   2,3 $END", " $HESS"}, "$HESS", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GamessGroups groups;
        std::uint64_t line = 0;
        for (const std::string& card : c.cards) groups.take(card, ++line);
        EXPECT_EQ(c.openAfter, groups.openName());
        EXPECT_EQ(!c.openAfter.empty(), groups.inGroup());
        if (groups.inGroup()) {
            EXPECT_EQ(c.openLine, groups.openLine());
        }
    }
}

}  // namespace
}  // namespace converter
