// One corner of a particle, moved from its birth values by its age:
// - position = birth + velocity·age + ½·acceleration·age², then into view space (the scene's
//   View), where the corner offset is added so that the quad faces the camera;
// - the offset is turned by the roll (start + speed·age) and scaled by the growth: the half size
//   times 1 + grow start + grow speed·age (never below 0);
// - the colour runs from COLOR0 at birth to COLOR1 at the end of the lifetime; the alpha fades
//   out from the fade start (a share of the lifetime) at the fade speed (lifetimes a unit);
// then the scene's Proj.
#define COMPILE_TARGET vs_2_0
float4x4 View;
float4x4 Proj;
float ParticleTime;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float2 uv : TEXCOORD0;
};
VS_OUT main(float3 birth : POSITION, float4 col0 : COLOR0, float4 col1 : COLOR1,
            float2 uv : TEXCOORD0, float4 accelRoll : TEXCOORD1, float4 velRoll : TEXCOORD2,
            float4 timing : TEXCOORD3, float4 cornerGrow : TEXCOORD4) {
    VS_OUT o;
    float age = max(ParticleTime - timing.x, 0.0);
    float life = saturate(age / max(timing.w, 0.0001));
    float3 p = birth + velRoll.xyz * age + 0.5 * accelRoll.xyz * age * age;
    float4 view = mul(float4(p, 1), View);
    float roll = accelRoll.w + velRoll.w * age;
    float s = sin(roll);
    float c = cos(roll);
    float grow = max(1.0 + cornerGrow.z + cornerGrow.w * age, 0.0);
    float2 corner = cornerGrow.xy * grow;
    view.x += corner.x * c - corner.y * s;
    view.y += corner.x * s + corner.y * c;
    o.pos = mul(view, Proj);
    float4 col = lerp(col0, col1, life);
    col.a *= saturate(1.0 - (life - timing.y) * timing.z);
    o.col = col;
    o.uv = uv;
    return o;
}
