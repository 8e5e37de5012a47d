// vs_2_0: a loop over an array of light vectors.
float4x4 WorldViewProj;
float4 Lights[4];
int LightCount;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float3 normal : NORMAL) {
    VS_OUT o;
    o.pos = mul(pos, WorldViewProj);
    float4 sum = 0;
    for (int k = 0; k < 4; k++) {
        if (k < LightCount) {
            sum += saturate(dot(normal, Lights[k].xyz)) * Lights[k].w;
        }
    }
    o.col = sum;
    return o;
}
