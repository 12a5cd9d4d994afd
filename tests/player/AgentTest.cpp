/*
 * Walks an AI-steered character over a flat navigation mesh and checks its arrival reports, its
 * Run flag, the income on its account and the money shown above its head. MakeAgent builds the
 * character inactive, the test then adds components or fills in fields, and Activate switches it
 * on and begins counting arrivals. Targets go in through the controller, which passes them to the
 * mover, or straight to the mover. The account tests rest on one account, found by name, that
 * agent and player share. The last test loads the game's own agent template instead of a
 * hand-built one.
 */
#include "debug/Zarbo.hpp"
#include "economy/VaultFixture.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/ui/Graphics.hpp"
#include "player/PlayerAgent.hpp"
#include "zones/SampleCharacter.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::CharacterController::Scripts::Runtime;
using Controllers::SimpleAiCharacterController;
using PallimorTools::UnlockZone::SampleCharacter;
using PallimorTools::Vault::VaultDrawer;
using States::SimpleAiMovementState;

// The money row's text on an account display.
std::string MoneyShown(const VaultDrawer& drawer) {
    // Money is expected in the first row. With no rows, or an empty first one, the text is "", so
    // a comparison fails instead of the test crashing.
    if (drawer.Items().empty() || !drawer.Items()[0]) return "";
    return drawer.Items()[0]->Txt->text;
}

class AgentTest : public VaultTestBase {
protected:
    void SetUp() override {
        VaultTestBase::SetUp();
        gold->icon = "Money";
        gem->icon = "AngelHuman";
        CreateVault();
        SceneObject* level = SceneObject::Create("Level");
        auto& surface = level->AddComponent<NavMeshSurface>();
        // Built by hand below, once the floor exists to be gathered.
        surface.buildOnStart = false;
        SceneObject* floor = SceneObject::Create("Floor", level->GetTransform());
        // One unit thick and centred at -0.5, so the walkable top lies at y = 0. It reaches from
        // -20 to 20 in x and z: a target at 8 is on it, one at 500 is not.
        floor->GetTransform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>().size = {40, 1, 40};
        // A fatal failure in SetUp keeps the test body from running, so no test walks without a
        // mesh.
        ASSERT_TRUE(surface.BuildNavMesh());
    }
    // A target-driven character: controller, state manager and state, mover, agent.
    SceneObject* MakeAgent(Vec3 at, bool patrol = false) {
        SceneObject* o = SceneObject::Create("Agent");
        // Stays inactive while it is put together, so the components start with their neighbours
        // present and with the fields a test sets after this call.
        o->SetActive(false);
        o->GetTransform().SetPosition(at);
        auto& nav = o->AddComponent<NavAgent>();
        // At 40 per second squared the full speed of 4 is reached in 0.1 s, so a walk takes little
        // more than its distance divided by 4. The waits in the tests build on that.
        nav.speed = 4;
        nav.acceleration = 40;
        mover = &o->AddComponent<AIMover>();
        controller = &o->AddComponent<SimpleAiCharacterController>();
        o->AddComponent<CharacterAnimator>();
        SceneObject* states = SceneObject::Create("States", o->GetTransform());
        state = &states->AddComponent<SimpleAiMovementState>();
        states->AddComponent<CharacterStateManager>();
        agent = &o->AddComponent<PlayerAgent>();
        // The parameter hides the field of the same name, hence this->. Without a patrol the field
        // stays null.
        if (patrol) this->patrol = &o->AddComponent<AgentPatrol>();
        return o;
    }
    // Call it after MakeAgent and after the last field is set. Arrivals during the two starting
    // frames are not counted, because the subscription comes after them.
    void Activate(SceneObject* o) {
        o->SetActive(true);
        Step(2);  // the manager enters its state
        arrivals = 0;
        reached = mover->TargetReachedEvent.Subscribe([this] { ++arrivals; });
    }

    AIMover* mover = nullptr;
    SimpleAiCharacterController* controller = nullptr;
    SimpleAiMovementState* state = nullptr;
    PlayerAgent* agent = nullptr;
    AgentPatrol* patrol = nullptr;
    int arrivals = 0;
    Subscription reached;
};

TEST_F(AgentTest, TheControllerHandsATargetOverOnceAndTheMoverReportsArrivalOnce) {
    SceneObject* o = MakeAgent({-5, 0, 0});
    Activate(o);
    // Arrival is told twice over, by the mover's event and by the controller's callback. Separate
    // counters show that each fires once.
    int controllerCalls = 0;
    controller->SetOnTargetReached([&] { ++controllerCalls; });
    controller->UpdateTarget(Vec3(5, 0, 0));
    Step(1);
    EXPECT_TRUE(mover->IsWatching());
    Step(10);
    EXPECT_TRUE(mover->IsMoving());
    EXPECT_TRUE(agent->IsMoving());  // no movement state authored: the mover tells
    // 10 units at 4 per second take about 2.6 s, so 4 s leaves room to arrive and to catch a
    // second report.
    StepSeconds(4);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(controllerCalls, 1);
    EXPECT_FALSE(mover->IsWatching());
    EXPECT_FALSE(mover->IsMoving());
    EXPECT_NEAR(o->GetTransform().Position().x, 5.0f, 0.1f);
    StepSeconds(1);  // the same target is not handed over again
    EXPECT_EQ(arrivals, 1);
}

TEST_F(AgentTest, TwoMovesInARowReportOneArrivalForTheSecondTarget) {
    SceneObject* o = MakeAgent({0, 0, 0});
    Activate(o);
    mover->Move({8, 0, 0});
    // Five frames are far too few to cover 8 units, so the second move replaces the first while it
    // is still under way. A report for the abandoned target would raise the count to 2.
    Step(5);
    mover->Move({0, 0, 8});
    StepSeconds(5);
    EXPECT_EQ(arrivals, 1);
    const Vec3 p = o->GetTransform().Position();
    EXPECT_NEAR(p.z, 8.0f, 0.1f);
    EXPECT_NEAR(p.x, 0.0f, 0.3f);
}

TEST_F(AgentTest, ATargetOffTheMeshReportsArrivalAtOnce) {
    SceneObject* o = MakeAgent({0, 0, 0});
    Activate(o);
    mover->Move({500, 0, 0});  // the watch runs once at once
    // Checked before any frame is stepped: the report comes from within Move itself. The three
    // frames below show that no second one follows.
    EXPECT_EQ(arrivals, 1);
    EXPECT_FALSE(mover->IsWatching());
    Step(3);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(o->GetTransform().Position(), Vec3(0, 0, 0));
}

TEST_F(AgentTest, RunFollowsTheAgentsMotion) {
    SceneObject* o = MakeAgent({0, 0, 0});
    // Added while the agent is still inactive, so it is in place when the other components start.
    auto& anim = o->AddComponent<AnimationController>();
    AnimationStateMachine machine;
    machine.parameters = {{"Run", AnimationParameterType::Bool, 0, false}};
    AnimationLayer layer;
    layer.states.resize(1);
    layer.states[0].name = "Idle";
    machine.layers = {layer};
    ASSERT_TRUE(machine.Compile());
    anim.stateMachine = &machine;
    Activate(o);
    EXPECT_FALSE(anim.GetBool("Run"));
    controller->UpdateTarget(Vec3(6, 0, 0));
    Step(10);
    EXPECT_TRUE(anim.GetBool("Run"));
    // 6 units take about 1.6 s, so the agent has been standing for a while when Run is read again.
    StepSeconds(3);
    EXPECT_FALSE(anim.GetBool("Run"));
}

TEST_F(AgentTest, ThePlayerAgentSharesThePlayersAccountAndRegistersItsCommand) {
    SceneObject* o = MakeAgent({0, 0, 0});
    Activate(o);
    Account* account = agent->Account();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->id, "PlayerAccount");
    EXPECT_EQ(Vault::OpenAccount("PlayerAccount"), account);  // the player's is the same
    EXPECT_EQ(account->currencies.size(), 1u);                // an entry for money
    EXPECT_TRUE(PallimorTools::Zarbo::Zarbo::IsSubscribed(agent));
    // The command is looked up through the type's reflection data, so a method left out of the
    // registration fails here, even though the direct call below would still compile.
    ASSERT_NE(PlayerAgent::StaticType().FindMethod("GiveMoney"), nullptr);
    EXPECT_TRUE(PlayerAgent::StaticType().FindMethod("GiveMoney")->command.has_value());
    agent->GiveMoney();
    EXPECT_FLOAT_EQ(account->Get(gold), 10000);
    // Goes by the account's name and not through the agent. The agent sees 10000 + 5 because both
    // lead to the same object.
    Vault::TryGain("PlayerAccount", gold, 5);  // gained by anyone else under that name
    EXPECT_FLOAT_EQ(agent->Account()->Get(gold), 10005);
}

TEST_F(AgentTest, TheAgentAndThePlayerShowTheirSharedAccountAboveTheirHeads) {
    SceneObject* o = MakeAgent({0, 0, 0});
    SceneObject* agentDrawer = Assets::InstantiateTemplate("VaultDrawer", &o->GetTransform());
    ASSERT_NE(agentDrawer, nullptr) << Content::FatalError();
    // Both drawers are handed over before Activate runs the first frames, and the links are
    // checked right after it.
    agent->_draw = agentDrawer->GetComponent<VaultDrawer>();
    SceneObject* player = SceneObject::Create("Player");
    auto& character = player->AddComponent<SampleCharacter>();
    character._accountId = PlayerAgent::ID;
    SceneObject* playerDrawer = Assets::InstantiateTemplate("VaultDrawer", &player->GetTransform());
    ASSERT_NE(playerDrawer, nullptr) << Content::FatalError();
    character._vaultDrawer = playerDrawer->GetComponent<VaultDrawer>();
    Activate(o);
    EXPECT_EQ(agent->_draw->LinkedAccount(), agent->Account());
    EXPECT_EQ(character._vaultDrawer->LinkedAccount(), agent->Account());
    ASSERT_EQ(agent->_draw->Items().size(), 3u);  // a row per vault currency
    agent->GiveMoney();
    EXPECT_EQ(MoneyShown(*agent->_draw), "10.0K");
    EXPECT_EQ(MoneyShown(*character._vaultDrawer), "10.0K");
    // No frame is stepped between a gain and the checks, so the rows must follow the account's
    // change directly. 10000 + 5000 reads "15.0K" on both displays, whichever side gained it.
    character.Account()->Gain(gold, 5000);
    EXPECT_EQ(MoneyShown(*agent->_draw), "15.0K");
    EXPECT_EQ(MoneyShown(*character._vaultDrawer), "15.0K");
}

TEST_F(AgentTest, HarvestsCountWholeUnitsAndMoneyIsNoHarvest) {
    SceneObject* o = MakeAgent({2, 0, 3});
    Activate(o);
    struct Case {
        Currency* currency;
        float value;
        float gained;
    };
    // 2.5 gives 3, so a fraction is not cut off; zero and negative amounts give nothing. The 4 of
    // gold is ignored because money does not come in as a harvest.
    for (Case c : {Case{gem, 2.5f, 3}, Case{gem, 1, 1}, Case{gem, 0, 0}, Case{gem, -2, 0},
                   Case{gold, 4, 0}}) {
        // The account carries over from case to case, so the difference is compared and not the
        // balance.
        const float before = agent->Account()->Get(c.currency);
        agent->OnCollectRessource(c.currency, c.value);
        EXPECT_FLOAT_EQ(agent->Account()->Get(c.currency) - before, c.gained)
            << c.currency->Name() << " " << c.value;
    }
    // 1.5 above the agent's feet at (2, 0, 3), the same with or without a currency.
    EXPECT_EQ(agent->Position(nullptr), Vec3(2, 1.5f, 3));
    EXPECT_EQ(agent->Position(gem), Vec3(2, 1.5f, 3));
    EXPECT_FALSE(agent->IsBagFull());
    EXPECT_TRUE(agent->Active());
    EXPECT_EQ(&agent->SceneObject(), o);
}

TEST_F(AgentTest, APatrolWalksBetweenTwoPoints) {
    SceneObject* o = MakeAgent({-6, 0, 0}, true);
    // The route is set before activation, and its first point is where the agent already stands.
    patrol->points = {{-6, 0, 0}, {6, 0, 0}};
    Activate(o);
    // Lower than any x on the floor, so the first frame replaces it. The peak then shows that the
    // agent turned at 6, neither short of it nor beyond.
    float farthest = -100;
    for (int i = 0; i < 60 * 12; ++i) {
        Step(1);
        farthest = std::max(farthest, o->GetTransform().Position().x);
    }
    // 12 units at 4 per second: there and back about twice.
    EXPECT_GE(patrol->Arrivals(), 4);
    EXPECT_NEAR(farthest, 6.0f, 0.1f);
}

// The shipped agent with the game's vault.
class AgentContentTest : public ContentVaultTest {};

TEST_F(AgentContentTest, TheShippedAgentCarriesADisplayOfThePlayersAccountOverItsHead) {
    SceneObject* o = Assets::InstantiateTemplate("PlayerAgent");
    ASSERT_NE(o, nullptr) << Content::FatalError();
    auto* agent = o->GetComponent<PlayerAgent>();
    ASSERT_NE(agent, nullptr);
    // Gives the template's components two frames to start and link the drawer before it is
    // inspected.
    Frames(2);
    VaultDrawer* drawer = agent->_draw.Get();
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(drawer->GetTransform().IsChildOf(o->GetTransform()));
    EXPECT_GT(drawer->GetTransform().Position().y, 2.2f);  // above the horns
    EXPECT_EQ(drawer->LinkedAccount(), Vault::OpenAccount("PlayerAccount"));
    EXPECT_EQ(drawer->Items().size(), Vault::Currencies().size());
    // Below a thousand the amount is shown plainly, without the K.
    Vault::TryGain("PlayerAccount", Vault::MainCurrency(), 30);
    EXPECT_EQ(MoneyShown(*drawer), "30");
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
}

}  // namespace
}  // namespace ih::test
