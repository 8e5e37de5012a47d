float4x4 WorldViewProj;
float4x4 WorldView;
float FogNear;
float FogFar;
struct VS_OUT { float4 pos : POSITION; float fog : FOG; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    float depth = mul(pos, WorldView).z;
    o.fog = saturate((FogFar - depth) / (FogFar - FogNear));
    o.uv = uv;
    return o;
}
