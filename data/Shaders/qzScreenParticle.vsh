// One corner of a screen particle, already placed by the renderer in screen units (the screen's
// height 1, its width the aspect ratio, the centre at 0, 0, y up). "World" scales them to clip
// space; the depth is set to the middle of the range, since screen particles test no depth.
#define COMPILE_TARGET vs_2_0
float4x4 World;
struct VS_OUT {
    float4 pos : POSITION;
    float4 col : COLOR0;
    float2 uv : TEXCOORD0;
};
VS_OUT main(float3 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {
    VS_OUT o;
    float4 p = mul(float4(pos, 1), World);
    o.pos = float4(p.xy, 0.5, 1);
    o.col = col;
    o.uv = uv;
    return o;
}
