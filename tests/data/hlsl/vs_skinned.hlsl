float4x3 Bones[20];
float4x4 ViewProj;
struct VS_IN { float4 pos : POSITION; float4 weights : BLENDWEIGHT; float4 indices : BLENDINDICES; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i) {
    VS_OUT o;
    float3 p = 0;
    for (int b = 0; b < 2; b++) {
        p += mul(i.pos, Bones[(int)i.indices[b]]) * i.weights[b];
    }
    o.pos = mul(float4(p, 1), ViewProj);
    o.uv = i.uv;
    return o;
}
