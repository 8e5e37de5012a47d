/*
 * Defines the built-in nodes of the script system and registers their class tables. Each node is a
 * plain structure built in storage supplied by the caller; free functions receive it as `void*`
 * together with the run, which is the frame scheduler. Control moves through call pins from one
 * node to the next, while data is pulled: a Get function reads its input pins and writes its
 * result to the destination. BuiltinClasses ties functions and byte offsets to names, so a
 * structure and its table entry must change together. RegisterBuiltinScriptNodes hands the tables
 * over once.
 */
#include "mission/script/builtin_script_nodes.h"

#include "foundation/console.h"
#include "foundation/math/matrix.h"
#include "foundation/timer.h"
#include "mission/script/frame_scheduler.h"
#include "mission/script/script_node.h"
#include "platform/text/random.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <type_traits>

namespace {

// ---- Reading inputs and writing outputs ----

int32_t ReadNumber(const qzScriptDataPin& pin, void* run) {
    // Preset so that the result is defined even if Read leaves the destination alone.
    int32_t value = 0;
    pin.Read(run, &value);
    return value;
}

float ReadReal(const qzScriptDataPin& pin, void* run) {
    float value = 0.0f;
    pin.Read(run, &value);
    return value;
}

qzVector3 ReadVector(const qzScriptDataPin& pin, void* run) {
    float value[3] = {0.0f, 0.0f, 0.0f};
    pin.Read(run, value);
    return {value[0], value[1], value[2]};
}

// Four floats and matrices: a matrix-sized destination holding the identity.
qzMatrix ReadMatrix(const qzScriptDataPin& pin, void* run) {
    qzMatrix value = kIdentityMatrix;
    pin.Read(run, value.m);
    return value;
}

// Destinations are untyped memory; a byte copy needs no alignment there and writes exactly
// sizeof(T) bytes, so T must match the type the output was declared with.
template <typename T>
void Put(void* destination, const T& value) {
    std::memcpy(destination, &value, sizeof value);
}

// Counterpart of Put: copies the bytes into an aligned local, so T has to be trivially copyable.
template <typename T>
T Take(const void* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

void PutVector(void* destination, const qzVector3& v) {
    const float value[3] = {v.x, v.y, v.z};
    std::memcpy(destination, value, sizeof value);
}

// ---- Random draws ----

uint32_t Advance(int32_t& seed) {
    // A linear congruential step modulo 2^32. It is done unsigned because signed overflow is
    // undefined; from seed 0 the next value is 1013904223.
    seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 1664525u + 1013904223u);
    return static_cast<uint32_t>(seed);
}

// |seed| as a signed 32-bit number; 2^31 for the most negative one.
uint32_t Magnitude(int32_t seed) {
    // Negating as unsigned avoids the overflow that -INT32_MIN would be; -5 gives 5.
    return seed < 0 ? 0u - static_cast<uint32_t>(seed) : static_cast<uint32_t>(seed);
}

// The seed advanced once, as a float from 0 to 1.
float Draw(int32_t& seed) {
    // Scaled in double by 2^-32, then rounded to float: 2147483648 gives 0.5, and the highest
    // values round up to exactly 1, so the upper end is included.
    return static_cast<float>(static_cast<double>(Advance(seed)) * (1.0 / 4294967296.0));
}

int32_t NewSeed() {
    return qz::platform::Rand();
}

// The run pointer is the frame scheduler itself. The cast checks nothing; RandomCall, TimerStart
// and Percentage test for null before they use it.
qzFrameScheduler* Scheduler(void* run) {
    return static_cast<qzFrameScheduler*>(run);
}

// Numbers travel as double, which holds a 32-bit integer exactly; hence "%.0f" for whole numbers.
// Output beyond 127 characters is cut, and arguments the format does not use are ignored.
std::string Text(const char* format, double a = 0, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// ---- Flow nodes ----

struct Dummy {
    qzScriptCallPin out;
};

void DummyCall(void* node, void* run) {
    static_cast<Dummy*>(node)->out.Call(run);
}

// Lets the first call through and swallows later ones until OnceReset.
struct Once {
    uint8_t done = 0;
    qzScriptCallPin out;
};

void OnceCall(void* node, void* run) {
    Once& once = *static_cast<Once*>(node);
    if (once.done == 0) {
        // Marked before the call goes out, so a loop that leads back here stops instead of passing
        // again.
        once.done = 1;
        once.out.Call(run);
    }
}
void OnceReset(void* node, void*) {
    static_cast<Once*>(node)->done = 0;
}
std::string OnceDescribe(void* node, void*) {
    return static_cast<Once*>(node)->done ? "passed" : "waiting";
}

// A gate: calls arriving while it is blocked are dropped, not kept for the unblocking.
struct Block {
    uint8_t blocked = 0;
    qzScriptCallPin out;
};

void BlockCall(void* node, void* run) {
    Block& block = *static_cast<Block*>(node);
    if (block.blocked == 0) {
        block.out.Call(run);
    }
}
void BlockBlock(void* node, void*) {
    static_cast<Block*>(node)->blocked = 1;
}
void BlockUnblock(void* node, void*) {
    static_cast<Block*>(node)->blocked = 0;
}
std::string BlockDescribe(void* node, void*) {
    return static_cast<Block*>(node)->blocked ? "blocked" : "open";
}

// Waits for a call on both inputs, in either order. The flags are latches: they stay set after the
// output is called.
struct AND2 {
    uint8_t first = 0;
    uint8_t second = 0;
    qzScriptCallPin out;
};

void AND2Call0(void* node, void* run) {
    AND2& gate = *static_cast<AND2*>(node);
    gate.first = 1;
    // Once both latches are set, each further call on either input passes too, until AND2Reset
    // clears them. Call0, Call1, Call0 gives two output calls.
    if (gate.second == 1) {
        gate.out.Call(run);
    }
}
void AND2Call1(void* node, void* run) {
    AND2& gate = *static_cast<AND2*>(node);
    gate.second = 1;
    if (gate.first == 1) {
        gate.out.Call(run);
    }
}
void AND2Reset(void* node, void*) {
    AND2& gate = *static_cast<AND2*>(node);
    gate.first = 0;
    gate.second = 0;
}
std::string AND2Describe(void* node, void*) {
    const AND2& gate = *static_cast<AND2*>(node);
    return std::string("first ") + (gate.first ? "in" : "out") + ", second " +
           (gate.second ? "in" : "out");
}

// Picks one output at random per call. The pin list needs an explicit Free, which is why Destroy
// must run for this node.
struct Random {
    ~Random() { out.Free(); }
    int32_t seed = NewSeed();
    qzScriptCallPinList out;
};

void RandomCall(void* node, void* run) {
    Random& random = *static_cast<Random*>(node);
    const int32_t count = random.out.Count();
    // No outputs would mean a modulo by zero, and Schedule needs a scheduler; the seed does not
    // advance in either case.
    if (count < 1 || run == nullptr) {
        return;
    }
    // A magnitude of 7 with 3 outputs picks index 1, so k stays within 0 to count - 1.
    const uint32_t k =
        Magnitude(static_cast<int32_t>(Advance(random.seed))) % static_cast<uint32_t>(count);
    random.out.Schedule(static_cast<int32_t>(k), Scheduler(run), 0);
}
std::string RandomDescribe(void* node, void*) {
    return Text("%.0f outputs", static_cast<Random*>(node)->out.Count());
}

// Calls its output a number of frames after Start. `start` is the frame of the start, or -1 when
// idle; `duration` counts frames, not seconds. Queued calls are not withdrawn; TimerElapsed sorts
// out the stale ones.
struct Timer {
    int32_t start = -1;
    int32_t duration = 0;
    qzScriptDataPin time{kScriptNumber};
    qzScriptCallPin out;
};

void TimerElapsed(void* node, void* run) {
    Timer& timer = *static_cast<Timer*>(node);
    // Unsigned sums wrap, so the comparison holds across an overflow of the frame number. Started
    // at frame 100 for 50 frames and again at 120, the timer is due at 170: the call of frame 150
    // finds 170 and does nothing, the call of frame 170 passes.
    const uint32_t due = static_cast<uint32_t>(timer.start) + static_cast<uint32_t>(timer.duration);
    if (timer.start == -1 || due != static_cast<uint32_t>(Scheduler(run)->GetFrame())) {
        return;  // reset or started again meanwhile
    }
    // Idle before the output is called, so a path back to Start keeps its new values, and a second
    // call queued for the same frame finds -1 and returns.
    timer.start = -1;
    timer.duration = 0;
    timer.out.Call(run);
}
void TimerStart(void* node, void* run) {
    Timer& timer = *static_cast<Timer*>(node);
    if (run == nullptr) {
        return;
    }
    // Read first, as pulling the input can run other nodes; the state changes after that.
    const int32_t duration = ReadNumber(timer.time, run);
    // A negative time stops a running timer; zero is accepted and queues a call with no delay.
    if (duration < 0) {
        timer.start = -1;
        timer.duration = 0;
        return;
    }
    timer.start = Scheduler(run)->GetFrame();
    timer.duration = duration;
    Scheduler(run)->ScheduleCall(node, &TimerElapsed, static_cast<uint32_t>(duration));
}
void TimerReset(void* node, void*) {
    Timer& timer = *static_cast<Timer*>(node);
    timer.start = -1;
    timer.duration = 0;
}
// A fraction, not a percentage: 25 frames into 100 gives 0.25. Idle, zero-length or without a run
// it is 0, which also keeps the division away from zero.
float Percentage(const Timer& timer, void* run) {
    if (timer.start == -1 || timer.duration == 0 || run == nullptr) {
        return 0.0f;
    }
    const uint32_t elapsed =
        static_cast<uint32_t>(Scheduler(run)->GetFrame()) - static_cast<uint32_t>(timer.start);
    return static_cast<float>(elapsed) / static_cast<float>(static_cast<uint32_t>(timer.duration));
}
void TimerGetPercentage(void* node, void* run, void* destination) {
    Put(destination, Percentage(*static_cast<Timer*>(node), run));
}
std::string TimerDescribe(void* node, void* run) {
    const Timer& timer = *static_cast<Timer*>(node);
    if (timer.start == -1) {
        return "idle";
    }
    return Text("running since frame %.0f for %.0f frames, %.2f done", timer.start, timer.duration,
                Percentage(timer, run));
}

struct Particle {
    qzScriptDataPin matrix{kScriptMatrix};
    qzScriptDataPin offset{kScriptVector};
    qzScriptDataPin velocity{kScriptVector};
    qzScriptDataPin acceleration{kScriptVector};
    qzScriptDataPin color{kScriptFourFloats};
    qzScriptDataPin startRoll{kScriptReal};
    qzScriptDataPin rollSpeed{kScriptReal};
    qzScriptDataPin fadeStart{kScriptReal};
    qzScriptDataPin fadeSpeed{kScriptReal};
    qzScriptDataPin timeToLive{kScriptReal};
    // The pins take 8 bytes each; these bytes fill offsets 80 to 87, so that growStart lands at 88
    // as the pin table expects.
    uint8_t reserved[8] = {};
    qzScriptDataPin growStart{kScriptReal};
    qzScriptDataPin growSpeed{kScriptReal};
    qzScriptCallPin out;
};

void ParticleCall(void* node, void* run) {
    Particle& particle = *static_cast<Particle*>(node);
    // The values are read for their effects on the nodes they come from; nothing is emitted.
    // An unlinked input only yields its default, so it is not read at all; the linked ones are
    // read in table order.
    if (particle.matrix.Linked()) {
        ReadMatrix(particle.matrix, run);
    }
    for (const qzScriptDataPin* pin :
         {&particle.offset, &particle.velocity, &particle.acceleration}) {
        if (pin->Linked()) {
            ReadVector(*pin, run);
        }
    }
    if (particle.color.Linked()) {
        ReadMatrix(particle.color, run);
    }
    for (const qzScriptDataPin* pin :
         {&particle.startRoll, &particle.rollSpeed, &particle.fadeStart, &particle.fadeSpeed,
          &particle.timeToLive, &particle.growStart, &particle.growSpeed}) {
        if (pin->Linked()) {
            ReadReal(*pin, run);
        }
    }
    particle.out.Call(run);
}

// The timer lies unaligned in node storage: it is copied out and back.
struct Profile {
    Profile() {
        // Placing a default timer here gives Start and Lap a valid object to copy out, even if
        // Stop is called first.
        const qzTimer timer;
        std::memcpy(bytes, &timer, sizeof timer);
    }
    unsigned char bytes[16];
};
// The byte copies are valid only for a trivially copyable type, and `bytes` must be as large as
// the timer.
static_assert(sizeof(qzTimer) == 16 && std::is_trivially_copyable_v<qzTimer>);

void ProfileStart(void* node, void*) {
    Profile& profile = *static_cast<Profile*>(node);
    qzTimer timer = Take<qzTimer>(profile.bytes);
    timer.Start();
    std::memcpy(profile.bytes, &timer, sizeof timer);
}
void ProfileStop(void* node, void*) {
    Profile& profile = *static_cast<Profile*>(node);
    qzTimer timer = Take<qzTimer>(profile.bytes);
    const float seconds = timer.Lap();
    std::memcpy(profile.bytes, &timer, sizeof timer);
    ConsolePrintf(&g_Console, "Time = %.2fms", 1000.0 * seconds);
}

// ---- Value nodes ----

struct Number {
    int32_t value = 0;
};

// In the setters the parameter named `destination` is the source: it points at the incoming value.
// They share the getters' signature so that both fit the same output table.
void NumberSetNumber(void* node, void*, void* destination) {
    static_cast<Number*>(node)->value = Take<int32_t>(destination);
}
void NumberSetReal(void* node, void*, void* destination) {
    // Truncates towards zero: 2.9 stores 2 and -2.9 stores -2.
    static_cast<Number*>(node)->value = ScriptRealToNumber(Take<float>(destination));
}
void NumberGetNumber(void* node, void*, void* destination) {
    Put(destination, static_cast<Number*>(node)->value);
}
void NumberGetReal(void* node, void*, void* destination) {
    // Floats hold whole numbers exactly up to 2^24; 16777217 reads back as 16777216.
    Put(destination, static_cast<float>(static_cast<Number*>(node)->value));
}

struct Real {
    float value = 0.0f;
};

void RealSetNumber(void* node, void*, void* destination) {
    static_cast<Real*>(node)->value = static_cast<float>(Take<int32_t>(destination));
}
void RealSetReal(void* node, void*, void* destination) {
    static_cast<Real*>(node)->value = Take<float>(destination);
}
void RealGetNumber(void* node, void*, void* destination) {
    Put(destination, ScriptRealToNumber(static_cast<Real*>(node)->value));
}
void RealGetReal(void* node, void*, void* destination) {
    Put(destination, static_cast<Real*>(node)->value);
}

struct Vector {
    float value[3] = {0.0f, 0.0f, 0.0f};
};

// The component is a template argument, so each of x, y and z gets a plain function address for
// the table; 0 is x.
template <int Component>
void VectorSet(void* node, void*, void* destination) {
    static_cast<Vector*>(node)->value[Component] = Take<float>(destination);
}
template <int Component>
void VectorGet(void* node, void*, void* destination) {
    Put(destination, static_cast<Vector*>(node)->value[Component]);
}
void VectorSetVector(void* node, void*, void* destination) {
    std::memcpy(static_cast<Vector*>(node)->value, destination, 12);
}
void VectorGetVector(void* node, void*, void* destination) {
    std::memcpy(destination, static_cast<Vector*>(node)->value, 12);
}

// ---- Operators ----

struct NumberOperator {
    qzScriptDataPin data0{kScriptNumber};
    qzScriptDataPin data1{kScriptNumber};
};

// The operators compute in uint32_t, where overflow wraps by definition, and come back through
// here: 2147483647 + 1 gives -2147483648.
int32_t Wrap(uint32_t value) {
    return static_cast<int32_t>(value);
}

// One body for the integer operators, with the operation fixed at compile time so that each
// instance is an ordinary function. data0 is pulled before data1, which matters when the inputs
// come from nodes with state.
template <int32_t (*Operation)(int32_t, int32_t)>
void NumberOperatorGet(void* node, void* run, void* destination) {
    const NumberOperator& op = *static_cast<NumberOperator*>(node);
    const int32_t a = ReadNumber(op.data0, run);
    const int32_t b = ReadNumber(op.data1, run);
    Put(destination, Operation(a, b));
}

int32_t Add(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Mul(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t Div(int32_t a, int32_t b) {
    if (b == 0) {
        return 0;
    }
    // INT32_MIN / -1 does not fit and is undefined in C++; negating as unsigned gives INT32_MIN
    // back, and for 7 gives -7.
    if (b == -1) {
        return Wrap(0u - static_cast<uint32_t>(a));
    }
    return a / b;
}
int32_t Mod(int32_t a, int32_t b) {
    // Any number modulo -1 is 0, and the early answer avoids INT32_MIN % -1, which is undefined.
    // Otherwise the sign follows a: -7 % 3 is -1.
    return b == 0 || b == -1 ? 0 : a % b;
}

struct RealOperator {
    qzScriptDataPin data0{kScriptReal};
    qzScriptDataPin data1{kScriptReal};
};

template <float (*Operation)(float, float)>
void RealOperatorGet(void* node, void* run, void* destination) {
    const RealOperator& op = *static_cast<RealOperator*>(node);
    const float a = ReadReal(op.data0, run);
    const float b = ReadReal(op.data1, run);
    Put(destination, Operation(a, b));
}

float AddReal(float a, float b) {
    return a + b;
}
float SubReal(float a, float b) {
    return a - b;
}
float MulReal(float a, float b) {
    return a * b;
}
float DivReal(float a, float b) {
    // No test for zero, unlike Div: with IEEE floats 1 / 0 is infinity and 0 / 0 is NaN, and the
    // result travels on to the reader.
    return a / b;
}

struct VectorOperator {
    qzScriptDataPin data0{kScriptVector};
    qzScriptDataPin data1{kScriptVector};
};

// Component by component, multiplication and division included: (1, 2, 3) times (4, 5, 6) is (4,
// 10, 18), neither a dot nor a cross product.
template <float (*Operation)(float, float)>
void VectorOperatorGet(void* node, void* run, void* destination) {
    const VectorOperator& op = *static_cast<VectorOperator*>(node);
    const qzVector3 a = ReadVector(op.data0, run);
    const qzVector3 b = ReadVector(op.data1, run);
    PutVector(destination, {Operation(a.x, b.x), Operation(a.y, b.y), Operation(a.z, b.z)});
}

// The unused leading word puts the vector pin at offset 4 and the matrix pin at 12, the offsets
// VectorMatrixClass registers.
struct VectorMatrix {
    int32_t reserved = 0;
    qzScriptDataPin vector{kScriptVector};
    qzScriptDataPin matrix{kScriptMatrix};
};

void VectorRotateGet(void* node, void* run, void* destination) {
    const VectorMatrix& op = *static_cast<VectorMatrix*>(node);
    const qzVector3 v = ReadVector(op.vector, run);
    PutVector(destination, Vector3Rotate(v, ReadMatrix(op.matrix, run)));
}
void VectorTransformGet(void* node, void* run, void* destination) {
    const VectorMatrix& op = *static_cast<VectorMatrix*>(node);
    const qzVector3 v = ReadVector(op.vector, run);
    PutVector(destination, Vector3TransformTo(v, ReadMatrix(op.matrix, run)));
}

// ---- Random values ----

template <int32_t Type>
struct RandomValue {
    // Drawn per node and placed ahead of the pins, which therefore sit at offsets 4 and 12 for
    // each Type.
    int32_t seed = NewSeed();
    qzScriptDataPin offset{Type};
    qzScriptDataPin range{Type};
};

void RandomNumberGet(void* node, void* run, void* destination) {
    auto& random = *static_cast<RandomValue<kScriptNumber>*>(node);
    const int32_t offset = ReadNumber(random.offset, run);
    const int32_t range = ReadNumber(random.range, run);
    // Each read of the output advances the seed, so two readers in one frame get separate draws.
    const uint32_t magnitude = Magnitude(static_cast<int32_t>(Advance(random.seed)));
    // Widened to 64 bits because the magnitude can be 2^31. The remainder of a non-negative number
    // is non-negative, so ranges of 10 and -10 both give 0 to 9; magnitude 27, range 10 and offset
    // 5 make 12.
    const int32_t drawn =
        range == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(magnitude) % range);
    Put(destination, Add(drawn, offset));
}

void RandomRealGet(void* node, void* run, void* destination) {
    auto& random = *static_cast<RandomValue<kScriptReal>*>(node);
    const float offset = ReadReal(random.offset, run);
    const float range = ReadReal(random.range, run);
    // Offset 2, range 4 and a draw of 0.5 give 4. A negative range reaches below the offset.
    Put(destination, offset + range * Draw(random.seed));
}

void RandomVectorBoxGet(void* node, void* run, void* destination) {
    auto& random = *static_cast<RandomValue<kScriptVector>*>(node);
    const qzVector3 offset = ReadVector(random.offset, run);
    const qzVector3 range = ReadVector(random.range, run);
    // One draw per axis in the order x, y, z, so the point is spread over the box between offset
    // and offset + range.
    const float x = offset.x + range.x * Draw(random.seed);
    const float y = offset.y + range.y * Draw(random.seed);
    const float z = offset.z + range.z * Draw(random.seed);
    PutVector(destination, {x, y, z});
}

void RandomVectorCircleGet(void* node, void* run, void* destination) {
    auto& random = *static_cast<RandomValue<kScriptReal>*>(node);
    const float offset = ReadReal(random.offset, run);
    const float range = ReadReal(random.range, run);
    const float u1 = Draw(random.seed);
    const float u2 = Draw(random.seed);
    // The point lies in the plane y = 0. With u1 = 0.25, offset 1, range 2 and u2 = 0.5 the angle
    // is a quarter turn and the radius 2, about (0, 0, 2).
    const float angle = u1 * 6.2831855f;
    // The radius is drawn evenly, not the area, so points lie denser near the inner edge.
    const float radius = offset + range * u2;
    PutVector(destination, {std::cos(angle) * radius, 0.0f, std::sin(angle) * radius});
}

void RandomVectorSphereGet(void* node, void* run, void* destination) {
    auto& random = *static_cast<RandomValue<kScriptReal>*>(node);
    const float offset = ReadReal(random.offset, run);
    const float range = ReadReal(random.range, run);
    const float u1 = Draw(random.seed);
    const float u2 = Draw(random.seed);
    const float u3 = Draw(random.seed);
    const float azimuth = u1 * 6.2831855f;
    // Polar angle from the +z axis, 0 to pi, drawn evenly; points therefore crowd towards the
    // poles. With u1 = 0, u2 = 0.5 and radius 3 the point is about (3, 0, 0).
    const float polar = u2 * 3.1415927f;
    const float radius = offset + range * u3;
    PutVector(destination,
              {std::cos(azimuth) * radius * std::sin(polar),
               std::sin(azimuth) * radius * std::sin(polar), std::cos(polar) * radius});
}

// ---- Registration ----

// A host's report of a value or operator node: its output.
template <qzScriptDataFunction Get, int32_t Type>
std::string ValueDescribe(void* node, void* run) {
    // Room for 16 floats, zeroed so that a Get that writes less still prints defined values.
    unsigned char value[64] = {};
    // Calls the real getter, so a report pulls the inputs too and has their side effects.
    Get(node, run, value);
    if constexpr (Type == kScriptNumber) {
        return Text("%.0f", Take<int32_t>(value));
    } else if constexpr (Type == kScriptReal) {
        return Text("%g", Take<float>(value));
    } else {
        const float* v = reinterpret_cast<const float*>(value);
        return Text("(%g, %g, %g)", Take<float>(v), Take<float>(v + 1), Take<float>(v + 2));
    }
}

template <typename Node>
int32_t Construct(void* address) {
    // Placement new: the memory belongs to the caller, which must provide sizeof(Node) bytes,
    // suitably aligned.
    new (address) Node();
    return static_cast<int32_t>(sizeof(Node));
}

template <typename Node>
int32_t Destroy(void* address) {
    // Ends the node's life without releasing its memory; for Random this frees the pin list.
    static_cast<Node*>(address)->~Node();
    return static_cast<int32_t>(sizeof(Node));
}

// The sizes are the ones images are compiled against; the layout checks below hold the node
// structures to them.
template <typename Node>
qzScriptNodeClass Class(const char* name, std::string (*describe)(void*, void*) = nullptr) {
    // offsetof is only dependable for standard layout, and nodes may ask for 4-byte alignment at
    // most, which is why Profile keeps its timer as bytes.
    static_assert(std::is_standard_layout_v<Node> && alignof(Node) <= 4);
    qzScriptNodeClass nodeClass{};
    nodeClass.operations = {&Construct<Node>, &Destroy<Node>, &LoadScriptNode, describe};
    nodeClass.size = static_cast<int32_t>(sizeof(Node));
    nodeClass.name = name;
    return nodeClass;
}

// kPasses marks inputs that lead on to the output, for the loop check; kReads marks functions that
// pull data inputs. An entry that does both carries both, as Particle's Call does.
constexpr uint8_t kPasses = kScriptPassesOn;
constexpr uint8_t kReads = kScriptReadsInputs;

qzScriptPinInEntry In(const char* name, qzScriptCallFunction function, uint8_t effects = 0) {
    return {name, function, 0, effects, 0};
}
qzScriptSlotEntry CallOut(const char* name, int32_t offset) {
    return {name, offset, qzScriptLoader::kCallPin, 0};
}
// `offset` is the byte position of the pin inside the node structure.
qzScriptSlotEntry DataIn(const char* name, int32_t offset, int32_t type) {
    return {name, offset, qzScriptLoader::kDataPin, type};
}
qzScriptDataOutEntry Out(const char* name, qzScriptDataFunction function, int32_t type,
                         uint8_t effects = 0) {
    return {name, function, type, effects, 0};
}

// Ties the numeric offsets in the tables below to the structures at compile time; a checked size
// or offset that drifts stops the build here.
#define QZ_CHECK_LAYOUT(Node, size, member, offset)       \
    static_assert(sizeof(Node) == (size), #Node " size"); \
    static_assert(offsetof(Node, member) == (offset), #Node " " #member)

QZ_CHECK_LAYOUT(Dummy, 8, out, 0);
QZ_CHECK_LAYOUT(Once, 12, out, 4);
QZ_CHECK_LAYOUT(Block, 12, out, 4);
QZ_CHECK_LAYOUT(AND2, 12, out, 4);
QZ_CHECK_LAYOUT(Random, 28, out, 4);
QZ_CHECK_LAYOUT(Timer, 24, time, 8);
static_assert(offsetof(Timer, out) == 16);
QZ_CHECK_LAYOUT(Particle, 112, out, 104);
static_assert(offsetof(Particle, timeToLive) == 72 && offsetof(Particle, growStart) == 88 &&
              offsetof(Particle, growSpeed) == 96);
QZ_CHECK_LAYOUT(Profile, 16, bytes, 0);
QZ_CHECK_LAYOUT(Number, 4, value, 0);
QZ_CHECK_LAYOUT(NumberOperator, 16, data1, 8);
QZ_CHECK_LAYOUT(RandomValue<kScriptNumber>, 20, range, 12);
QZ_CHECK_LAYOUT(Real, 4, value, 0);
QZ_CHECK_LAYOUT(Vector, 12, value, 0);
QZ_CHECK_LAYOUT(VectorMatrix, 20, matrix, 12);

// Two data inputs "Data0" at 0 and "Data1" at 8 and one output.
template <typename Node, int32_t InType, int32_t OutType, qzScriptDataFunction Get>
qzScriptNodeClass Operator(const char* name, const char* output) {
    qzScriptNodeClass nodeClass = Class<Node>(name, &ValueDescribe<Get, OutType>);
    nodeClass.dataIns = {DataIn("Data0", 0, InType), DataIn("Data1", 8, InType)};
    nodeClass.dataOuts = {Out(output, Get, OutType, kReads)};
    return nodeClass;
}

// A seed, then "Offset" at 4 and "Range" at 12, and one output.
template <int32_t InType, int32_t OutType, qzScriptDataFunction Get>
qzScriptNodeClass RandomValueClass(const char* name, const char* output) {
    // No describe function: ValueDescribe would call Get, and looking at the node would then
    // advance its seed.
    qzScriptNodeClass nodeClass = Class<RandomValue<InType>>(name);
    nodeClass.dataIns = {DataIn("Offset", 4, InType), DataIn("Range", 12, InType)};
    nodeClass.dataOuts = {Out(output, Get, OutType, kReads)};
    return nodeClass;
}

template <qzScriptDataFunction Get>
qzScriptNodeClass VectorMatrixClass(const char* name) {
    qzScriptNodeClass nodeClass = Class<VectorMatrix>(name, &ValueDescribe<Get, kScriptVector>);
    nodeClass.dataIns = {DataIn("Vector", 4, kScriptVector),
                         DataIn("Matrix", 12, kScriptFourFloats)};
    nodeClass.dataOuts = {Out("GetVector", Get, kScriptVector, kReads)};
    return nodeClass;
}

std::vector<qzScriptNodeClass> BuiltinClasses() {
    std::vector<qzScriptNodeClass> classes;

    qzScriptNodeClass dummy = Class<Dummy>("qzScriptDummy");
    dummy.pinIns = {In("Call", &DummyCall, kPasses)};
    dummy.pinOuts = {CallOut("PinOut", 0)};
    classes.push_back(std::move(dummy));

    qzScriptNodeClass once = Class<Once>("qzScriptOnce", &OnceDescribe);
    once.pinIns = {In("Call", &OnceCall, kPasses), In("Reset", &OnceReset)};
    once.pinOuts = {CallOut("PinOut", 4)};
    classes.push_back(std::move(once));

    qzScriptNodeClass block = Class<Block>("qzScriptBlock", &BlockDescribe);
    block.pinIns = {In("Call", &BlockCall, kPasses), In("Block", &BlockBlock),
                    In("Unblock", &BlockUnblock)};
    block.pinOuts = {CallOut("PinOut", 4)};
    classes.push_back(std::move(block));

    qzScriptNodeClass and2 = Class<AND2>("qzScriptAND2", &AND2Describe);
    // Either input can be the one that completes the pair, so both count as passing on.
    and2.pinIns = {In("Call0", &AND2Call0, kPasses), In("Call1", &AND2Call1, kPasses),
                   In("Reset", &AND2Reset)};
    and2.pinOuts = {CallOut("PinOut", 4)};
    classes.push_back(std::move(and2));

    // Its pick runs in the current frame: for the loop check it passes on.
    qzScriptNodeClass random = Class<Random>("qzScriptRandom", &RandomDescribe);
    random.pinIns = {In("Call", &RandomCall, kPasses)};
    random.pinOuts = {{"PinOut", 4, qzScriptLoader::kCallPinList, 0}};
    classes.push_back(std::move(random));

    qzScriptNodeClass timer = Class<Timer>("qzScriptTimer", &TimerDescribe);
    // Start is not marked as passing on: the output is called later, from TimerElapsed.
    timer.pinIns = {In("Start", &TimerStart, kReads), In("Reset", &TimerReset)};
    timer.pinOuts = {CallOut("PinOut", 16)};
    timer.dataIns = {DataIn("Time", 8, kScriptNumber)};
    timer.dataOuts = {Out("GetPercentage", &TimerGetPercentage, kScriptReal)};
    classes.push_back(std::move(timer));

    qzScriptNodeClass particle = Class<Particle>("qzScriptParticle");
    particle.pinIns = {In("Call", &ParticleCall, kPasses | kReads)};
    particle.pinOuts = {CallOut("PinOut", 104)};
    particle.dataIns = {
        DataIn("Matrix", 0, kScriptMatrix),     DataIn("Offset", 8, kScriptVector),
        DataIn("Vel", 16, kScriptVector),       DataIn("Accel", 24, kScriptVector),
        DataIn("Color", 32, kScriptFourFloats), DataIn("StartRoll", 40, kScriptReal),
        DataIn("RollSpeed", 48, kScriptReal),   DataIn("FadeStart", 56, kScriptReal),
        DataIn("FadeSpeed", 64, kScriptReal),   DataIn("TTL", 72, kScriptReal),
        DataIn("GrowStart", 88, kScriptReal),   DataIn("GrowSpeed", 96, kScriptReal)};
    classes.push_back(std::move(particle));

    qzScriptNodeClass profile = Class<Profile>("qzScriptProfile");
    profile.pinIns = {In("Start", &ProfileStart), In("Stop", &ProfileStop)};
    classes.push_back(std::move(profile));

    qzScriptNodeClass number =
        Class<Number>("qzScriptNumber", &ValueDescribe<&NumberGetNumber, kScriptNumber>);
    // Setters are registered as data outputs beside the getters; the type tells what the pointer
    // refers to.
    number.dataOuts = {Out("SetNumber", &NumberSetNumber, kScriptNumber),
                       Out("SetReal", &NumberSetReal, kScriptReal),
                       Out("GetNumber", &NumberGetNumber, kScriptNumber),
                       Out("GetReal", &NumberGetReal, kScriptReal)};
    number.members = {{"Data", 0, qzScriptLoader::kBytes4, kScriptNumber}};
    classes.push_back(std::move(number));

    classes.push_back(
        Operator<NumberOperator, kScriptNumber, kScriptNumber, &NumberOperatorGet<&Add>>(
            "qzScriptNumberAdd", "GetNumber"));
    classes.push_back(
        Operator<NumberOperator, kScriptNumber, kScriptNumber, &NumberOperatorGet<&Sub>>(
            "qzScriptNumberSub", "GetNumber"));
    classes.push_back(
        Operator<NumberOperator, kScriptNumber, kScriptNumber, &NumberOperatorGet<&Mul>>(
            "qzScriptNumberMul", "GetNumber"));
    classes.push_back(
        Operator<NumberOperator, kScriptNumber, kScriptNumber, &NumberOperatorGet<&Div>>(
            "qzScriptNumberDiv", "GetNumber"));
    classes.push_back(
        Operator<NumberOperator, kScriptNumber, kScriptNumber, &NumberOperatorGet<&Mod>>(
            "qzScriptNumberMod", "GetNumber"));
    classes.push_back(RandomValueClass<kScriptNumber, kScriptNumber, &RandomNumberGet>(
        "qzScriptRandomNumber", "GetNumber"));

    qzScriptNodeClass real = Class<Real>("qzScriptReal", &ValueDescribe<&RealGetReal, kScriptReal>);
    real.dataOuts = {
        Out("SetNumber", &RealSetNumber, kScriptNumber), Out("SetReal", &RealSetReal, kScriptReal),
        Out("GetNumber", &RealGetNumber, kScriptNumber), Out("GetReal", &RealGetReal, kScriptReal)};
    real.members = {{"Data", 0, qzScriptLoader::kBytes4, kScriptReal}};
    classes.push_back(std::move(real));

    classes.push_back(Operator<RealOperator, kScriptReal, kScriptReal, &RealOperatorGet<&AddReal>>(
        "qzScriptRealAdd", "GetReal"));
    classes.push_back(Operator<RealOperator, kScriptReal, kScriptReal, &RealOperatorGet<&SubReal>>(
        "qzScriptRealSub", "GetReal"));
    classes.push_back(Operator<RealOperator, kScriptReal, kScriptReal, &RealOperatorGet<&MulReal>>(
        "qzScriptRealMul", "GetReal"));
    classes.push_back(Operator<RealOperator, kScriptReal, kScriptReal, &RealOperatorGet<&DivReal>>(
        "qzScriptRealDiv", "GetReal"));
    classes.push_back(RandomValueClass<kScriptReal, kScriptReal, &RandomRealGet>(
        "qzScriptRandomReal", "GetReal"));

    qzScriptNodeClass vector =
        Class<Vector>("qzScriptVector", &ValueDescribe<&VectorGetVector, kScriptVector>);
    vector.dataOuts = {Out("SetX", &VectorSet<0>, kScriptReal),
                       Out("GetX", &VectorGet<0>, kScriptReal),
                       Out("SetY", &VectorSet<1>, kScriptReal),
                       Out("GetY", &VectorGet<1>, kScriptReal),
                       Out("SetZ", &VectorSet<2>, kScriptReal),
                       Out("GetZ", &VectorGet<2>, kScriptReal),
                       Out("SetVector", &VectorSetVector, kScriptVector),
                       Out("GetVector", &VectorGetVector, kScriptVector)};
    vector.members = {{"Data", 0, qzScriptLoader::kBytes12, kScriptReal}};
    classes.push_back(std::move(vector));

    classes.push_back(
        Operator<VectorOperator, kScriptVector, kScriptVector, &VectorOperatorGet<&AddReal>>(
            "qzScriptVectorAdd", "GetVector"));
    classes.push_back(
        Operator<VectorOperator, kScriptVector, kScriptVector, &VectorOperatorGet<&SubReal>>(
            "qzScriptVectorSub", "GetVector"));
    classes.push_back(
        Operator<VectorOperator, kScriptVector, kScriptVector, &VectorOperatorGet<&MulReal>>(
            "qzScriptVectorMul", "GetVector"));
    classes.push_back(
        Operator<VectorOperator, kScriptVector, kScriptVector, &VectorOperatorGet<&DivReal>>(
            "qzScriptVectorDiv", "GetVector"));
    classes.push_back(VectorMatrixClass<&VectorRotateGet>("qzScriptVectorRotate"));
    classes.push_back(VectorMatrixClass<&VectorTransformGet>("qzScriptVectorTransform"));
    classes.push_back(RandomValueClass<kScriptVector, kScriptVector, &RandomVectorBoxGet>(
        "qzScriptRandomVectorBox", "GetVector"));
    // Circle and sphere take a real offset and range, a span of radii, but deliver a vector,
    // unlike the box.
    classes.push_back(RandomValueClass<kScriptReal, kScriptVector, &RandomVectorCircleGet>(
        "qzScriptRandomVectorCircle", "GetVector"));
    classes.push_back(RandomValueClass<kScriptReal, kScriptVector, &RandomVectorSphereGet>(
        "qzScriptRandomVectorSphere", "GetVector"));
    return classes;
}

}  // namespace

void RegisterBuiltinScriptNodes() {
    // Later calls would find every id present; they need not build the tables again.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // The loop keeps the temporary vector alive, so its entries can be moved into the registry.
    for (qzScriptNodeClass& nodeClass : BuiltinClasses()) {
        RegisterScriptNodeClass(std::move(nodeClass));
    }
}

int32_t ScriptRealToNumber(float value) {
    // In range, including values that truncate to the most negative number.
    if (!(value > -2147483904.0f && value < 2147483648.0f)) {
        // -2147483904 is the next float below -2^31, so -2^31 itself still converts. Values
        // outside the range and NaN, which fails both tests, end here, because casting them would
        // be undefined.
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}
