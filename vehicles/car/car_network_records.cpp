// The driving input record and the network state record: their packing, and how a car sends
// and applies the state.
//
// Decisions:
// - Half floats are the engine's own conversion (video/formats/pixel_convert.h): nearest value,
//   ties to even.
// - A sender packs a zero velocity as direction 0, 0, 0 and length 0; a receiver turns that
//   back into a zero vector, and any other direction that reads as zero into (0, 0, -1).
// - Records from the wire are clamped to what the packing can make: a throttle of more than 4,
//   a speed that is not finite or beyond the car's velocity limits, four zero rotation bytes
//   (identity); a record whose position is not finite is dropped with a console line.
// - The host sends the record unreliably through the game's network host, to the owner's
//   connection or to every other one; the record packed last is kept (`lastSentCarData`).
#include "foundation/console.h"
#include "foundation/math/scalar.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_effects.h"
#include "video/formats/pixel_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns driving input and car state into small fixed records and back, and applies received state
// to a car. SendCarData packs the body's motion and the car's counters and posts the record to the
// chosen connections. OnCarData unpacks one, carries the position forward by the network delay,
// and either stores the remaining error or moves the body at once. The unpacking side limits or
// replaces odd values itself, because its bytes may come from the network. Both velocities share
// one pair of packing functions.
int8_t PackUnit(float c) {
    return static_cast<int8_t>(std::clamp(TruncateToInt32(c * 127.0f), -127, 127));
}

// Splits the vector into direction and length, so the coarse bytes cost only some angle while the
// speed keeps half-float precision. For (3, 0, 4) the length is 5 and the direction bytes are 76,
// 0, 101, cut down from 76.2 and 101.6.
void PackVelocity(int8_t direction[3], uint16_t& speed, const qzVector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated test also catches a NaN length, before the division below.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        direction[0] = direction[1] = direction[2] = 0;
        speed = 0;
        return;
    }
    const float inverse = 1.0f / length;
    direction[0] = PackUnit(v.x * inverse);
    direction[1] = PackUnit(v.y * inverse);
    direction[2] = PackUnit(v.z * inverse);
    speed = FloatToHalf(length);
}

qzVector3 UnpackVelocity(const int8_t direction[3], uint16_t speed, float limit) {
    float length = HalfToFloat(speed);
    // A NaN length ends here as no motion; an infinite one passes and is cut to the limit below.
    if (!(length > 0.0f)) {
        return kZeroVector3;
    }
    length = std::min(length, limit);
    qzVector3 d{direction[0] / 127.0f, direction[1] / 127.0f, direction[2] / 127.0f};
    const float squared = Vector3LengthSquared(d);
    if (squared == 0.0f) {
        d = {0.0f, 0.0f, -1.0f};
    } else {
        // Truncated bytes give a slightly short direction, so it is scaled back to length 1 to
        // keep the sent speed. Bytes 76, 0, 101 have a length of only about 126.4 / 127.
        d = d * (1.0f / std::sqrt(squared));
    }
    return d * length;
}

}  // namespace

void qzCarInput::SetThrottle(float value) {
    // NaN is replaced first, because std::clamp would pass it on and casting it to int is
    // undefined. The top value 4 becomes 60, which fits the six bits.
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 4.0f);
    bytes[0] = static_cast<uint8_t>((bytes[0] & 0xC0) | (static_cast<int>(v * 15.0f) & 0x3F));
}

float qzCarInput::GetThrottle() const {
    // Six bits can hold 63, which would read as 4.2; the cap covers bytes that SetThrottle did not
    // write.
    return std::min(static_cast<float>(bytes[0] & 0x3F) / 15.0f, 4.0f);
}

void qzCarInput::SetBrake(float value) {
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // The cast rounds down: 0.5 gives 3, which GetBrake reads as about 0.43.
    bytes[1] = static_cast<uint8_t>((bytes[1] & 0xF8) | (static_cast<int>(v * 7.0f) & 0x07));
}

float qzCarInput::GetBrake() const {
    return static_cast<float>(bytes[1] & 0x07) / 7.0f;
}

void qzCarInput::SetAuxBrake(float value) {
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // The mask 0xC7 clears bits 3 to 5 alone, so the brake below them and the two keys above them
    // survive.
    bytes[1] = static_cast<uint8_t>((bytes[1] & 0xC7) | ((static_cast<int>(v * 7.0f) & 0x07) << 3));
}

float qzCarInput::GetAuxBrake() const {
    return static_cast<float>((bytes[1] >> 3) & 0x07) / 7.0f;
}

void qzCarInput::SetSteering(float value) {
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
    // The offset is added before the cast, so the number is positive and rounds down: -1 gives 1,
    // 0 gives 128 and 1 gives 255.
    bytes[2] = static_cast<uint8_t>(static_cast<int>(v * 127.0f + 128.0f));
}

float qzCarInput::GetSteering() const {
    return (static_cast<float>(bytes[2]) - 128.0f) / 127.0f;
}

void qzCarInput::SetGear(int32_t gear) {
    // Gears -1 to 6 map onto 0 to 7 and fill the three bits exactly; the clamp keeps a larger gear
    // out of the input-type bit.
    const int32_t bits = std::clamp(gear, -1, 6) + 1;
    bytes[3] = static_cast<uint8_t>((bytes[3] & 0xF8) | bits);
}

int32_t qzCarInput::GetGear() const {
    return (bytes[3] & 0x07) - 1;
}

uint32_t qzCarInput::Word() const {
    // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 would not
    // fit an int. SetWord takes the word apart in the same order, whatever the machine's own byte
    // order.
    return static_cast<uint32_t>(bytes[4]) | static_cast<uint32_t>(bytes[5]) << 8 |
           static_cast<uint32_t>(bytes[6]) << 16 | static_cast<uint32_t>(bytes[7]) << 24;
}

void qzCarInput::SetWord(uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

bool InputEquals(const qzCarInput& a, const qzCarInput& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0;
}

void PackQuaternionBytes(qzCarData& data, const qzQuaternion& q) {
    data.rotation[0] = PackUnit(q.x);
    data.rotation[1] = PackUnit(q.y);
    data.rotation[2] = PackUnit(q.z);
    data.rotation[3] = PackUnit(q.w);
}

void PackLinearVelocity(qzCarData& data, const qzVector3& v) {
    PackVelocity(data.linearDir, data.linearSpeed, v);
}

void PackAngularVelocity(qzCarData& data, const qzVector3& v) {
    PackVelocity(data.angularDir, data.angularSpeed, v);
}

qzVector3 qzCarData::GetPosition() const {
    return {position[0], position[1], position[2]};
}

qzQuaternion qzCarData::GetRotation() const {
    qzQuaternion q{rotation[0] / 127.0f, rotation[1] / 127.0f, rotation[2] / 127.0f,
                   rotation[3] / 127.0f};
    // Truncation leaves the four values a little off unit length, so they are rescaled; the zero
    // case must leave before the division.
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (squared == 0.0f) {
        return qzQuaternion();
    }
    const float inverse = 1.0f / std::sqrt(squared);
    return {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

qzVector3 qzCarData::GetLinearVelocity() const {
    // The driving model never lets a car move faster than this.
    return UnpackVelocity(linearDir, linearSpeed, 1700.0f);
}

qzVector3 qzCarData::GetAngularVelocity() const {
    return UnpackVelocity(angularDir, angularSpeed, 14.0f);
}

void qzCar::SendCarData(bool ownerOnly) {
    // During replay playback nothing is packed, so the record kept from the last send stays as it
    // was.
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    if (context != nullptr && context->ReplayPlayer() != nullptr) {
        return;
    }
    body_.Enable();
    qzCarData data;
    const qzVector3 position = GetPosition();
    data.position[0] = position.x;
    data.position[1] = position.y;
    data.position[2] = position.z;
    PackQuaternionBytes(data, GetQuaternion());
    PackLinearVelocity(data, GetLinearVel());
    PackAngularVelocity(data, body_.GetAngularVel());
    data.engineRpm =
        static_cast<uint16_t>(std::clamp(TruncateToInt32(engineSpeedToSend), 0, 65535));
    // The live range starts at 1 so that a nearly dead car does not arrive as dead. With 100 of
    // 200 health, 0.5 x 254 + 1 gives 128, which the receiver reads as about 100.4.
    data.health = health == 0.0f || maxHealth <= 0.0f
                      ? 0
                      : static_cast<uint8_t>(std::clamp(
                            TruncateToInt32(health / maxHealth * 254.0f + 1.0f), 1, 255));
    const float fill = boost_ != nullptr ? boost_->fuel : 0.0f;
    data.boost = static_cast<uint8_t>(std::clamp(TruncateToInt32(fill * 255.0f), 0, 255));
    for (int i = 0; i < 3; ++i) {
        data.ammo[i] = static_cast<uint16_t>(ammo[i] & 0xFFFF);
    }
    // Kept before the host is looked up, so the copy exists even when there is no host to send
    // through.
    lastSentCarData = data;
    lastSentToOwner = ownerOnly;
    qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr;
    if (host == nullptr) {
        return;
    }
    for (int32_t connection : host->ConnectionIds()) {
        // With ownerOnly set this picks the owner's connection alone, otherwise every connection
        // but the owner's; one call does not reach both groups.
        if ((connection == ownerConnection) == ownerOnly) {
            host->SendUnreliable(GetEntityId(), qzMessages::qzCarDataMessage.Id(), &data,
                                 sizeof(data), connection);
        }
    }
}

void qzCar::OnCarData(qzCarData* data) {
    const qzVector3 received = data->GetPosition();
    // Tested before any field of the car changes, so a dropped record leaves the car as it was.
    if (!std::isfinite(received.x) || !std::isfinite(received.y) || !std::isfinite(received.z)) {
        ConsolePrintf(&g_Console, "^1A car state with an unusable position was dropped");
        return;
    }
    drivingTime = 0.0f;
    const qzQuaternion r = data->GetRotation();
    const qzVector3 v = data->GetLinearVelocity();
    const qzVector3 w = data->GetAngularVelocity();
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    const float roundTrip = context != nullptr ? context->RoundTripTime() : 0.0f;
    // Half the round trip stands for the one-way delay, at most an eighth of a second. A round
    // trip of 0.1 moves a car at speed 1000 forward by 50.
    const float lag = std::clamp(0.5f * roundTrip, 0.0f, 0.125f);
    const qzVector3 p = received + v * lag;

    const qzVector3 current = GetPosition();
    const qzVector3 d = current - p;
    // The limit is 200 squared with height counted five times, so 200 across or 40 in height is
    // enough to move the body at once. An offset of 150 across and 30 up gives 22500 + 22500 and
    // takes the else branch.
    if (d.x * d.x + (5.0f * d.y) * (5.0f * d.y) + d.z * d.z < 40000.0f) {
        // The body's position is left alone here; the stored offset points from the current place
        // to the received one.
        positionError = p - current;
        const qzQuaternion now = GetQuaternion();
        const float upNow = MatrixGetColumn1(QuaternionToMatrix(now)).y;
        const float upThere = MatrixGetColumn1(QuaternionToMatrix(r)).y;
        // When one pose is upright and the other upside down, the received rotation is set at once
        // and no error is left over.
        if ((upNow >= 0.0f) != (upThere >= 0.0f)) {
            body_.SetQuaternion(r);
            orientationError = qzQuaternion();
        } else {
            orientationError = QuaternionMultiply(r, QuaternionConjugate(now));
        }
    } else {
        // The body takes the full received pose here, so an offset stored by an earlier record
        // must not remain.
        positionError = kZeroVector3;
        orientationError = qzQuaternion();
        body_.SetPosition(p);
        body_.SetQuaternion(r);
    }
    body_.SetLinearVel(v);
    body_.SetAngularVel(w);
    engineSpeedToSend = static_cast<float>(data->engineRpm);
    const float oldHealth = health;
    health = static_cast<float>(data->health) / 255.0f * maxHealth;
    // Only a loss of more than 10 health shakes, reaching full strength at 20: a loss of 15 gives
    // 0.5. The maximum keeps a stronger shake that is already set.
    damageShake =
        std::max(damageShake, std::clamp((oldHealth - health - 10.0f) * 0.1f, 0.0f, 1.0f));
    if (boost_ != nullptr) {
        boost_->fuel = static_cast<float>(data->boost) / 255.0f;
    }
    for (int i = 0; i < 3; ++i) {
        ammo[i] = data->ammo[i];
    }
    body_.Enable();
}

void qzCar::OnServerCarInput(qzServerCarInput* received) {
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    // Passes only on a client that is not also the server, with a recorder and a car that is not
    // computer-driven. The time goes in as the event's time, so the payload is the bare input
    // record.
    if (received == nullptr || computerDriven || context == nullptr ||
        context->NetworkServer() != nullptr || context->NetworkClient() == nullptr ||
        context->ReplayRecorder() == nullptr) {
        return;
    }
    // A client records the host's input at the host's time, so its replay matches the host's.
    context->ReplayRecorder()->RecordEventAt(received->time, GetEntityId(),
                                             qzMessages::qzCarInputMessage.Id(), &received->input,
                                             sizeof(qzCarInput), 0);
}
