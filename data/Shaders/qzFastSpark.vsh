// One side of one point of a spark's ribbon:
// - the point's age is the pool's time minus its start (the spark's birth, moved earlier by up
//   to the trail's length for the points ahead), its place birth + velocity·age +
//   ½·acceleration·age², taken into view space (the scene's View);
// - the side offset is laid across the direction of flight as the camera sees it, so the
//   ribbon faces the camera (a spark flying straight at it keeps a sideways offset);
// - the colour runs from COLOR0 at birth to COLOR1 at the end of the point's lifetime; the alpha
//   fades out from the fade start (a share of the lifetime) at the fade speed, and a point past
//   its lifetime is gone;
// then the scene's Proj.
#define COMPILE_TARGET vs_2_0
float4x4 View;
float4x4 Proj;
float SparkTime;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float2 uv : TEXCOORD0;
};
VS_OUT main(float3 birth : POSITION, float4 col0 : COLOR0, float4 col1 : COLOR1,
            float2 uv : TEXCOORD0, float3 accel : TEXCOORD1, float3 vel : TEXCOORD2,
            float4 timing : TEXCOORD3, float3 side : TEXCOORD4) {
    VS_OUT o;
    float age = max(SparkTime - timing.x, 0.0);
    float life = saturate(age / max(timing.w, 0.0001));
    float3 p = birth + vel * age + 0.5 * accel * age * age;
    float3 heading = vel + accel * age;
    float4 view = mul(float4(p, 1), View);
    float3 headingView = mul(float4(heading, 0), View).xyz;
    float2 across = float2(-headingView.y, headingView.x);
    float len = length(across);
    across = len > 0.0001 ? across / len : float2(0.0, 1.0);
    view.xy += across * side.x;
    o.pos = mul(view, Proj);
    float4 col = lerp(col0, col1, life);
    col.a *= saturate(1.0 - (life - timing.y) * timing.z);
    col.a *= age <= timing.w ? 1.0 : 0.0;
    o.col = col;
    o.uv = uv;
    return o;
}
